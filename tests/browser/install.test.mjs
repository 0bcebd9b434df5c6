import { test, expect, INFO, onScreen, button, walk, classes } from './host.mjs';

const logRows = page => classes(page.locator('#log li'));
const barWidth = page => page.locator('#bar').evaluate(b => b.style.width);
const quitting = page => expect(page.locator('body')).toHaveClass('out');

// On the options screen, then the install button pressed and the run started.
async function options(page, host, info = INFO) {
  await host.open({ info });
  await walk(page, host, 3);
}
async function run(page, host) {
  await button(page, 'Installer').click();
  await host.answer('free', 50_000);
  await onScreen(page, 4);
  await host.tick(350);
  return host.answer('install');
}

test('a run from the install button to the finish screen', async ({ page, host }) => {
  await options(page, host);
  await expect(page.locator('[data-opt]')).toHaveClass(['check on', 'check on', 'check on', 'check on']);
  await page.locator('[data-opt="firewall"]').click();
  await page.locator('[data-opt="desktop"]').click();
  await page.locator('[data-opt="desktop"]').click();
  await expect(page.locator('[data-opt="firewall"]')).not.toHaveClass(/\bon\b/);

  await button(page, 'Installer').click();
  expect((await host.answer('free', 50_000)).params).toEqual([INFO.installDir]);
  await onScreen(page, 4);
  // The progress screen's first look, before the run starts 350 ms later.
  await expect(page.locator('#i-title')).toHaveText('Installation en cours…');
  await expect(page.locator('#plabel')).toHaveText('Préparation…');
  await expect(page.locator('#pnum')).toHaveText('0 %');
  expect(await logRows(page)).toEqual(['', '', '', '', '']);
  await expect(page.locator('#b-retry')).toBeHidden();
  await host.tick(349);
  await host.settle();
  expect(host.sent('install')).toHaveLength(0);
  await host.tick(1);
  const req = await host.answer('install');
  expect(req.text).toBe(JSON.stringify({ id: req.id, method: 'install', params: [{
    installDir: INFO.installDir, mediaDir: INFO.mediaDir,
    desktop: true, autostart: true, firewall: false, launch: true }] }));
  expect(await logRows(page)).toEqual(['on', '', '', '', '']);
  expect(await page.evaluate(() => S.installing)).toBe(true);

  for (const [pct, label, step, num, rows] of [
    [1, 'Préparation du dossier…', 'stop', '1 %', ['on', '', '', '', '']],
    [4, 'Copie des fichiers…', 'files', '4 %', ['ok', 'on', '', '', '']],
    [42.9, 'Copie : server.js', 'files', '42 %', ['ok', 'on', '', '', '']],
    [86, 'Réglages de base…', 'config', '86 %', ['ok', 'ok', 'on', '', '']],
    [90, 'Raccourcis…', 'links', '90 %', ['ok', 'ok', 'ok', 'on', '']],
    // Without the firewall option the last report still carries its key.
    [100, 'Terminé', 'fw', '100 %', ['ok', 'ok', 'ok', 'ok', 'on']],
  ]) {
    await host.progress(pct, label, step);
    await expect(page.locator('#plabel')).toHaveText(label);
    await expect(page.locator('#pnum')).toHaveText(num);
    expect(await barWidth(page)).toBe(pct + '%');
    expect(await logRows(page)).toEqual(rows);
  }
  await host.done();
  expect(await logRows(page)).toEqual(['ok', 'ok', 'ok', 'ok', 'ok']);
  await expect(page.locator('#plabel')).toHaveText('Terminé');
  expect(await page.evaluate(() => S.installing)).toBe(false);
  await host.tick(649);
  await onScreen(page, 4);
  await host.tick(1);
  await onScreen(page, 5);
  await expect(page.locator('#d-title')).toHaveText('Lumavera est installé.');
  await expect(page.locator('.page.on .hint')).toHaveText('Désinstallation : menu Démarrer › Lumavera, ou Paramètres Windows › Applications.');
});

test('the page\'s own progress call may leave label and step out; texts arrive unchanged', async ({ page, host }) => {
  await options(page, host);
  await run(page, host);
  await host.progress(50, 'Copie : « a"b\\c »\nd', 'files');
  await expect(page.locator('#plabel')).toHaveText('Copie : « a"b\\c »\nd', { useInnerText: false });
  await host.run('onProgress(60)');
  await expect(page.locator('#pnum')).toHaveText('60 %');
  await expect(page.locator('#plabel')).toHaveText('Copie : « a"b\\c »\nd');
  expect(await logRows(page)).toEqual(['ok', 'on', '', '', '']);
  // A long label stays on one line, cut at 480 px.
  await host.progress(61, 'Copie : ' + 'Lumavera\\public\\'.repeat(12) + 'logo.png', 'files');
  const box = await page.locator('#plabel').boundingBox();
  expect(box.width).toBeLessThan(480.5);  // layout units are fractional
  expect(box.height).toBeLessThan(30);
});

test('a failed run shows the message as text and retries from the start', async ({ page, host }) => {
  await options(page, host);
  await run(page, host);
  await host.progress(4, 'Copie des fichiers…', 'files');
  await host.progress(37.5, 'Copie : node.exe', 'files');
  const message = 'Impossible d\'écrire « C:\\<Lumavera>\\node.exe » : <b>Accès refusé.</b> & "fin"';
  await host.error(message);
  await expect(page.locator('#err')).toBeVisible();
  await expect(page.locator('#err')).toHaveText(message);
  await expect(page.locator('#err b')).toHaveCount(0);
  await expect(page.locator('#i-title')).toHaveText('L\'installation n\'a pas pu se terminer');
  await expect(page.locator('#b-retry')).toBeVisible();
  // The row that was running loses its spinner and is marked as the one that failed.
  expect(await logRows(page)).toEqual(['ok', 'fail', '', '', '']);
  await expect(page.locator('#pnum')).toHaveText('37 %');
  await expect(page.locator('#plabel')).toHaveText('Copie : node.exe');
  expect(await page.evaluate(() => S.installing)).toBe(false);

  await page.locator('#b-retry').click();
  // At once: no space check, no delay.
  const again = await host.next('install');
  expect(JSON.parse(again.text).params).toEqual(JSON.parse(host.sent('install')[0].text).params);
  await expect(page.locator('#err')).toBeHidden();
  await expect(page.locator('#b-retry')).toBeHidden();
  await expect(page.locator('#i-title')).toHaveText('Installation en cours…');
  await expect(page.locator('#pnum')).toHaveText('0 %');
  expect(await barWidth(page)).toBe('0%');
  expect(await logRows(page)).toEqual(['on', '', '', '', '']);
  expect(host.sent('free')).toHaveLength(2);

  // A refusal of the request itself is shown the same way, and retrying fails the same way.
  const refusal = 'Le dossier des films ne peut pas être dans le dossier du programme.';
  await host.reply(again, false, refusal);
  await expect(page.locator('#err')).toHaveText(refusal);
  await page.locator('#b-retry').click();
  await host.fail('install', refusal);
  await expect(page.locator('#err')).toHaveText(refusal);
  await expect(page.locator('#b-retry')).toBeVisible();
});

test('the install button cannot start two runs', async ({ page, host }) => {
  await options(page, host);
  const install = button(page, 'Installer');
  await install.click();
  await install.click();
  await install.click();
  await host.settle();
  expect(host.sent('free')).toHaveLength(2); // the locations screen's, and one press
  await host.answer('free', 50_000);
  await host.tick(1000);
  await host.answer('install');
  await host.settle();
  expect(host.sent('install')).toHaveLength(1);
  expect(host.sent('free')).toHaveLength(2);
});

for (const [free, stops] of [[302, true], [0, true], [303, false], [-1, false]]) {
  test(`the install button with ${free} MB free for 303 needed`, async ({ page, host }) => {
    await options(page, host);
    await button(page, 'Installer').click();
    await host.answer('free', free);
    if (stops) {
      await expect(page.locator('#ask')).toHaveClass(/\bon\b/);
      await expect(page.locator('#ask-t')).toHaveText('Espace insuffisant');
      await expect(page.locator('#ask-m')).toHaveText('Il faut 303 Mo libres sur ce disque.');
      await expect(page.locator('#ask-in')).toBeHidden();
      await page.locator(free ? '#ask-yes' : '#ask-no').click();
      await expect(page.locator('#ask')).not.toHaveClass(/\bon\b/);
      await host.tick(1000);
      await onScreen(page, 3);
      // Another press asks again.
      await button(page, 'Installer').click();
      await host.answer('free', 100_000);
    } else {
      await expect(page.locator('#ask')).not.toHaveClass(/\bon\b/);
    }
    await onScreen(page, 4);
    await host.tick(350);
    await host.next('install');
  });
}

test('the space dialog tells a need in Go', async ({ page, host }) => {
  await options(page, host, { ...INFO, needMB: 1100 });
  await button(page, 'Installer').click();
  await host.answer('free', 1099);
  await expect(page.locator('#ask-m')).toHaveText('Il faut 1,1 Go libres sur ce disque.');
});

test('closing on a wizard screen asks nothing, fades out and quits 230 ms later', async ({ page, host }) => {
  await host.open();
  await page.locator('#bclose').click();
  await quitting(page);
  await expect(page.locator('#ask')).not.toHaveClass(/\bon\b/);
  await host.tick(229);
  await host.settle();
  expect(host.sent('quit')).toHaveLength(0);
  await host.tick(1);
  expect((await host.next('quit')).params).toEqual([]);
});

test('closing during a run: "Annuler" changes nothing, "OK" quits in mid-run', async ({ page, host }) => {
  await options(page, host);
  await run(page, host);
  await host.progress(40, 'Copie : a', 'files');
  await host.close();
  await expect(page.locator('#ask')).toHaveClass(/\bon\b/);
  await expect(page.locator('#ask-t')).toHaveText('Interrompre l\'installation ?');
  await expect(page.locator('#ask-m')).toHaveText('Lumavera ne sera pas utilisable tant que l’installation n’est pas terminée.');
  await page.locator('#ask-no').click();
  await host.tick(1000);
  await expect(page.locator('body')).toHaveClass('in');
  expect(host.sent('quit')).toHaveLength(0);
  await host.progress(50, 'Copie : b', 'files');
  await expect(page.locator('#pnum')).toHaveText('50 %');

  // A second close request while the question is open takes it over: one answer, one quit.
  await page.locator('#bclose').click();
  await host.close();
  await page.locator('#ask-yes').click();
  await quitting(page);
  await host.tick(1000);
  await host.settle();
  expect(host.sent('quit')).toHaveLength(1);
});

test('a run that ends under the question still reaches the finish screen; "OK" then closes', async ({ page, host }) => {
  await options(page, host);
  await run(page, host);
  await host.close();
  await host.progress(100, 'Terminé', 'fw');
  await host.done();
  await host.tick(650);
  await onScreen(page, 5);
  await expect(page.locator('#ask')).toHaveClass(/\bon\b/);
  await page.locator('#ask-yes').click();
  await quitting(page);
  await host.tick(230);
  await host.next('quit');
});

test('closing after a failure asks nothing', async ({ page, host }) => {
  await options(page, host);
  await run(page, host);
  await host.error('Échec');
  await host.close();
  await quitting(page);
  await expect(page.locator('#ask')).not.toHaveClass(/\bon\b/);
  await host.tick(230);
  await host.next('quit');
});

test('finish screen: a failed launch stays; a launch that works closes', async ({ page, host }) => {
  await options(page, host);
  await run(page, host);
  await host.done();
  await host.tick(650);
  await onScreen(page, 5);
  await page.locator('#b-open').click();
  expect((await host.fail('launch', 'Lumavera.exe est introuvable.')).params).toEqual([]);
  await host.tick(1000);
  await onScreen(page, 5);
  await expect(page.locator('body')).toHaveClass('in');
  await expect(page.locator('#ask')).not.toHaveClass(/\bon\b/);
  expect(host.sent('quit')).toHaveLength(0);

  await page.locator('#b-open').click();
  await host.answer('launch');
  await quitting(page);
  await host.tick(230);
  await host.next('quit');
  expect(host.methods().filter(m => m === 'launch' || m === 'quit')).toEqual(['launch', 'launch', 'quit']);
});

test('finish screen: "Fermer" closes without a question', async ({ page, host }) => {
  await options(page, host);
  await run(page, host);
  await host.done();
  await host.tick(650);
  await page.locator('#b-close2').click();
  await quitting(page);
  await host.tick(230);
  await host.next('quit');
  expect(host.sent('launch')).toHaveLength(0);
});
