import { test, expect, INFO, walk } from './host.mjs';

const HOME = 'C:\\Users\\Lou';
const ROOT = {
  path: '', parent: null,
  dirs: [{ name: 'Mon dossier personnel', path: HOME }, { name: 'Vidéos', path: HOME + '\\Videos' },
         { name: 'C:\\  Windows', path: 'C:\\' }, { name: 'D:\\', path: 'D:\\' }],
};
const listing = (path, names, parent = path.replace(/\\[^\\]*$/, '') || '') =>
  ({ path, parent, dirs: names.map(name => ({ name, path: path.replace(/\\$/, '') + '\\' + name })) });

const isOpen = (page, id) => expect(page.locator('#' + id)).toHaveClass(/\bon\b/);
const isClosed = (page, id) => expect(page.locator('#' + id)).not.toHaveClass(/\bon\b/);
const rowNamed = (page, name) => page.locator('#fb-list').getByRole('button', { name, exact: true });
const rowTexts = page => page.locator('#fb-list .row').allTextContents();

// On the locations screen with its space answer given.
async function locations(page, host) {
  await host.open();
  await walk(page, host, 2);
}

test('a folder that cannot be listed opens the root listing, with choose and new folder disabled', async ({ page, host }) => {
  await locations(page, host);
  await page.locator('[data-pick="inst"]').click();
  await isOpen(page, 'fb');
  await expect(page.locator('#fb-t')).toHaveText('Dossier d\'installation');
  const first = await host.fail('listDir', 'Dossier illisible : ' + INFO.installDir);
  expect(first.params).toEqual([INFO.installDir]);
  expect((await host.answer('listDir', ROOT)).params).toEqual(['']);
  await expect(page.locator('#fb-cur')).toHaveText('Ordinateur');
  expect(await rowTexts(page)).toEqual(['Mon dossier personnel', 'Vidéos', 'C:\\  Windows', 'D:\\']);
  await expect(page.locator('#fb-ok')).toBeDisabled();
  await expect(page.locator('#fb-new')).toBeDisabled();

  // A drive root lists the parent row first, grey, and it leads back to the root listing.
  await rowNamed(page, 'C:\\  Windows').click();
  expect((await host.answer('listDir', listing('C:\\', ['Program Files', 'Users'], ''))).params).toEqual(['C:\\']);
  await expect(page.locator('#fb-cur')).toHaveText('C:\\');
  expect(await rowTexts(page)).toEqual(['.. Dossier parent', 'Program Files', 'Users']);
  await expect(page.locator('#fb-ok')).toBeEnabled();
  await expect(page.locator('#fb-new')).toBeEnabled();
  await expect(page.locator('#fb-list .row svg').first()).toHaveCSS('color', 'rgb(154, 154, 171)');
  await expect(page.locator('#fb-list .row svg').nth(1)).toHaveCSS('color', 'rgb(245, 196, 81)');
  await page.locator('#fb-list .row').first().click();
  expect((await host.answer('listDir', ROOT)).params).toEqual(['']);
  await expect(page.locator('#fb-cur')).toHaveText('Ordinateur');
  await expect(page.locator('#fb-ok')).toBeDisabled();
});

test('folder names that look like markup are shown literally', async ({ page, host }) => {
  await locations(page, host);
  await page.locator('[data-pick="media"]').click();
  await expect(page.locator('#fb-t')).toHaveText('Dossier principal des films et séries');
  const names = ['<img src=x onerror="window.hit=1">', 'R&D &amp; co', 'Il a dit "oui" l\'été', '<b>gras</b>'];
  await host.answer('listDir', listing('D:\\Films <&> "x"', names, 'D:\\'));
  expect(await rowTexts(page)).toEqual(['.. Dossier parent', ...names]);
  await expect(page.locator('#fb-cur')).toHaveText('D:\\Films <&> "x"');
  await expect(page.locator('#fb-list img, #fb-list b')).toHaveCount(0);
  await page.locator('#fb-ok').click();
  await expect(page.locator('#p-media')).toHaveText('D:\\Films <&> "x"');
  expect(await page.evaluate(() => window.hit)).toBeUndefined();
});

test('the program folder always ends in a Lumavera folder', async ({ page, host }) => {
  await locations(page, host);
  for (const [chosen, inst] of [
    ['E:\\', 'E:\\Lumavera'],
    ['D:\\Apps', 'D:\\Apps\\Lumavera'],
    ['D:\\Apps\\LUMAVERA', 'D:\\Apps\\LUMAVERA'],
    ['D:\\Apps\\lumavera', 'D:\\Apps\\lumavera'],
    ['D:\\Apps\\MaLumavera', 'D:\\Apps\\MaLumavera\\Lumavera'],
    ['D:\\Lumavera.old', 'D:\\Lumavera.old\\Lumavera'],
  ]) {
    await page.locator('[data-pick="inst"]').click();
    await host.answer('listDir', listing(chosen, []));
    await expect(page.locator('#fb-cur')).toHaveText(chosen);
    await page.locator('#fb-ok').click();
    await isClosed(page, 'fb');
    await expect(page.locator('#p-inst')).toHaveText(inst);
    // The free space is measured again, on the new program folder.
    expect((await host.answer('free', 9000)).params).toEqual([inst]);
  }
  // The next opening starts from the program folder now chosen.
  await page.locator('[data-pick="inst"]').click();
  expect((await host.next('listDir')).params).toEqual(['D:\\Lumavera.old\\Lumavera']);
});

test('the media folder is taken as chosen, and only the program folder is measured', async ({ page, host }) => {
  await locations(page, host);
  await page.locator('[data-pick="media"]').click();
  expect((await host.answer('listDir', listing('E:\\Films', ['Séries']))).params).toEqual([INFO.mediaDir]);
  await page.locator('#fb-ok').click();
  await expect(page.locator('#p-media')).toHaveText('E:\\Films');
  await expect(page.locator('#p-inst')).toHaveText(INFO.installDir);
  expect((await host.next('free')).params).toEqual([INFO.installDir]);
});

test('cancel, Escape, and the browser before its first listing change nothing', async ({ page, host }) => {
  await locations(page, host);
  const pick = page.locator('[data-pick="inst"]');

  await pick.click();
  await host.answer('listDir', listing('D:\\Apps', []));
  await page.locator('#fb-cancel').click();
  await isClosed(page, 'fb');

  await pick.click();
  await host.answer('listDir', listing('D:\\Apps', []));
  await page.keyboard.press('Escape');
  await isClosed(page, 'fb');

  // Until the first listing answers there is no folder to choose or to create in.
  await pick.click();
  const late = await host.next('listDir');
  await page.locator('#fb-new').click({ force: true });
  // Had the press opened the prompt, a name given there would make a folder with no parent.
  if (await page.locator('#ask').evaluate(a => a.classList.contains('on'))) {
    await host.tick(60);
    await page.locator('#ask-in').fill('Films');
    await page.locator('#ask-yes').click();
  }
  await host.settle();
  expect(host.sent('mkdir')).toEqual([]);
  await expect(page.locator('#fb-ok')).toBeDisabled();
  await expect(page.locator('#fb-new')).toBeDisabled();
  await page.locator('#fb-ok').click({ force: true });
  await isOpen(page, 'fb');
  await page.keyboard.press('Escape');
  await isClosed(page, 'fb');
  await host.reply(late, true, listing('D:\\Apps', []));

  // Disabled again at the next opening, whatever the last listing allowed.
  await pick.click();
  await expect(page.locator('#fb-new')).toBeDisabled();
  await host.answer('listDir', listing('D:\\Apps', []));
  await expect(page.locator('#fb-new')).toBeEnabled();
  await expect(page.locator('#fb-ok')).toBeEnabled();
  await page.locator('#fb-cancel').click();

  // A click outside the card does nothing.
  await page.locator('[data-pick="media"]').click();
  await page.mouse.click(20, 20);
  await isOpen(page, 'fb');
  await page.locator('#fb-cancel').click();

  await expect(page.locator('#p-inst')).toHaveText(INFO.installDir);
  await expect(page.locator('#p-media')).toHaveText(INFO.mediaDir);
  await host.settle();
  expect(host.sent('free')).toHaveLength(1);
});

test('an answer for a folder left meanwhile does not replace the newer one', async ({ page, host }) => {
  await locations(page, host);
  await page.locator('[data-pick="inst"]').click();
  await host.answer('listDir', listing('D:\\', ['A', 'B'], ''));
  await rowNamed(page, 'A').click();
  const a = await host.next('listDir');
  await rowNamed(page, 'B').click();
  const b = await host.next('listDir');
  await host.reply(b, true, listing('D:\\B', ['B1']));
  await host.reply(a, true, listing('D:\\A', ['A1']));
  await expect(page.locator('#fb-cur')).toHaveText('D:\\B');
  expect(await rowTexts(page)).toEqual(['.. Dossier parent', 'B1']);
  await page.locator('#fb-ok').click();
  await expect(page.locator('#p-inst')).toHaveText('D:\\B\\Lumavera');
});

test('a double click opens the folder once', async ({ page, host }) => {
  await locations(page, host);
  await page.locator('[data-pick="inst"]').click();
  await host.answer('listDir', listing('D:\\', ['A', 'B'], ''));
  await rowNamed(page, 'A').dblclick();
  await host.answer('listDir', listing('D:\\A', ['A1', 'A2']));
  await host.settle();
  expect(host.sent('listDir').map(r => r.params[0])).toEqual([INFO.installDir, 'D:\\A']);
});

test('new folder: blank name, refused name, failed creation, and success', async ({ page, host }) => {
  await locations(page, host);
  await page.locator('[data-pick="inst"]').click();
  await host.answer('listDir', listing('D:\\Apps', ['Jeux']));
  const field = page.locator('#ask-in');

  // Blank: dropped without a request.
  await page.locator('#fb-new').click();
  await isOpen(page, 'ask');
  await expect(page.locator('#ask-t')).toHaveText('Nouveau dossier');
  await expect(page.locator('#ask-m')).toHaveText('Nom du dossier à créer ici :');
  await expect(field).toBeVisible();
  await expect(field).toHaveValue('');
  await host.tick(59);
  await expect(field).not.toBeFocused();
  await host.tick(1);
  await expect(field).toBeFocused();
  await page.keyboard.type('   ');
  // Keys do nothing in the prompt: Enter does not confirm, Escape cancels neither it nor the browser.
  await page.keyboard.press('Enter');
  await page.keyboard.press('Escape');
  await isOpen(page, 'ask');
  await isOpen(page, 'fb');
  await page.locator('#ask-yes').click();
  await isClosed(page, 'ask');
  await host.settle();
  expect(host.sent('mkdir')).toHaveLength(0);

  // "Annuler" drops the name too.
  await page.locator('#fb-new').click();
  await field.fill('Rien');
  await page.locator('#ask-no').click();
  await host.settle();
  expect(host.sent('mkdir')).toHaveLength(0);

  for (const [name, message] of [['a:b', 'Nom de dossier invalide.'],
                                 ['Verrouillé', 'Impossible de créer « D:\\Apps\\Verrouillé ».']]) {
    await page.locator('#fb-new').click();
    await field.fill(name);
    await page.locator('#ask-yes').click();
    expect((await host.fail('mkdir', message)).params).toEqual(['D:\\Apps', name]);
    await isOpen(page, 'ask');
    await expect(page.locator('#ask-t')).toHaveText('Impossible');
    await expect(page.locator('#ask-m')).toHaveText(message);
    await expect(field).toBeHidden();
    await page.locator('#ask-yes').click();
    await isClosed(page, 'ask');
    await isOpen(page, 'fb');
    await expect(page.locator('#fb-cur')).toHaveText('D:\\Apps');
  }

  await page.locator('#fb-new').click();
  await field.fill('  Mes films  ');
  await page.locator('#ask-yes').click();
  expect((await host.answer('mkdir', 'D:\\Apps\\Mes films')).params).toEqual(['D:\\Apps', 'Mes films']);
  expect((await host.answer('listDir', listing('D:\\Apps\\Mes films', []))).params).toEqual(['D:\\Apps\\Mes films']);
  await expect(page.locator('#fb-cur')).toHaveText('D:\\Apps\\Mes films');
  await page.locator('#fb-ok').click();
  await expect(page.locator('#p-inst')).toHaveText('D:\\Apps\\Mes films\\Lumavera');
});

test('a second question takes the prompt over; the first is never answered', async ({ page, host }) => {
  await host.open();
  await page.evaluate(() => {
    window.got = [];
    ask('Première', 'un', false).then(v => got.push(['first', v]));
    ask('Seconde', 'deux', true).then(v => got.push(['second', v]));
  });
  await expect(page.locator('#ask-t')).toHaveText('Seconde');
  await expect(page.locator('#ask-m')).toHaveText('deux');
  await page.locator('#ask-in').fill(' <i>x</i> & y ');
  await page.locator('#ask-yes').click();
  await expect.poll(() => page.evaluate(() => got)).toEqual([['second', '<i>x</i> & y']]);
  // Without a field the answers are true and false.
  await page.evaluate(() => { ask('T', 'M', false).then(v => got.push(['third', v])); });
  await page.locator('#ask-no').click();
  await expect.poll(() => page.evaluate(() => got)).toEqual([['second', '<i>x</i> & y'], ['third', false]]);
});
