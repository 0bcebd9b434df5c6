import { test, expect, INFO, onScreen, button, walk, classes, pageText } from './host.mjs';

const stepsAt = page => classes(page.locator('#steps li'));
const screensAt = page => classes(page.locator('.page'));

test('the step list and the screens on every screen, forward and back', async ({ page, host }) => {
  await host.open();
  const page5 = ['page', 'page terms', 'page', 'page', 'page', 'fin page'];
  expect(await stepsAt(page)).toEqual(['on', '', '', '', '']);
  await walk(page, host, 3);
  expect(await stepsAt(page)).toEqual(['done', 'done', 'done', 'on', '']);
  expect(await screensAt(page)).toEqual(['left page', 'left page terms', 'left page', 'on page', 'page', 'fin page']);
  await button(page, '← Retour').click();
  await onScreen(page, 2);
  expect(await stepsAt(page)).toEqual(['done', 'done', 'on', '', '']);
  expect(await screensAt(page)).toEqual(['left page', 'left page terms', 'on page', ...page5.slice(3)]);
  await host.answer('free', 1000);
  await button(page, '← Retour').click();
  await onScreen(page, 1);
  await button(page, '← Retour').click();
  await onScreen(page, 0);
  expect(await stepsAt(page)).toEqual(['on', '', '', '', '']);
  expect(await screensAt(page)).toEqual(['on page', ...page5.slice(1)]);

  // The step list takes no clicks: a press on it is a press on the sidebar, which drags.
  await page.locator('#steps li[data-s="2"]').click();
  await onScreen(page, 0);
  await host.answer('drag');

  await walk(page, host, 3);
  await button(page, 'Installer').click();
  await host.answer('free', 50_000);
  await onScreen(page, 4);
  expect(await stepsAt(page)).toEqual(['done', 'done', 'done', 'done', 'on']);
  await host.tick(350);
  await host.answer('install');
  await host.done();
  await host.tick(650);
  await onScreen(page, 5);
  expect(await stepsAt(page)).toEqual(['done', 'done', 'done', 'done', 'done on']);
  // The fifth entry keeps the current row's background and halo under the completed colours.
  await expect.poll(() => page.locator('#steps li[data-s="4"]').evaluate(li => {
    const c = getComputedStyle(li.firstElementChild);
    return [getComputedStyle(li).backgroundColor, c.boxShadow, c.color];
  })).toEqual(['rgba(255, 255, 255, 0.04)', 'rgba(255, 90, 100, 0.15) 0px 0px 0px 4px', 'rgb(74, 222, 128)']);
});

test('terms: accepting enables the button, and the choice is kept back and forth', async ({ page, host }) => {
  await host.open();
  await walk(page, host, 1);
  const accept = page.locator('#b-accept');
  await expect(accept).toBeDisabled();
  await page.locator('#accept').click();
  await expect(page.locator('#accept')).toHaveClass(/\bon\b/);
  await expect(accept).toBeEnabled();
  await page.locator('#accept').click();
  await expect(accept).toBeDisabled();
  await page.locator('#accept').getByText('J\'ai lu').click();
  await expect(accept).toBeEnabled();
  await button(page, '← Retour').click();
  await button(page, 'Commencer →').click();
  await expect(accept).toBeEnabled();
  await accept.click();
  await onScreen(page, 2);
  expect(host.methods()).toEqual(['info', 'free']);
});

test('only the terms can be selected; only the terms box scrolls', async ({ page, host }) => {
  await host.open();
  await page.locator('.page.on .lead').dblclick();
  expect(await page.evaluate(() => getSelection().toString())).toBe('');
  await walk(page, host, 1);
  await page.locator('#terms p').first().dblclick();
  expect(await page.evaluate(() => getSelection().toString().trim())).not.toBe('');
  const terms = await page.locator('#terms').evaluate(t => {
    t.scrollTop = 80;
    return [t.scrollHeight > t.clientHeight, t.scrollTop];
  });
  expect(terms).toEqual([true, 80]);
  // Nothing else moves: the document itself cannot scroll.
  expect(await page.evaluate(() => { scrollTo(0, 200); return [scrollY, getComputedStyle(document.body).overflow]; }))
    .toEqual([0, 'hidden']);
});

test('sizes in Mo below 1024, in Go with a decimal comma from 1024 on', async ({ page, host }) => {
  await host.open();
  const cases = [[0, '0 Mo'], [303, '303 Mo'], [302.6, '303 Mo'], [1023, '1023 Mo'], [1024, '1,0 Go'],
                 [1536, '1,5 Go'], [250_000, '244,1 Go']];
  expect(await page.evaluate(ns => ns.map(n => mb(n)), cases.map(c => c[0]))).toEqual(cases.map(c => c[1]));
});

const RED = 'rgb(248, 113, 113)', WHITE = 'rgb(255, 255, 255)';
for (const [free, shown, colour] of [[-1, '—', WHITE], [302, '302 Mo', RED], [303, '303 Mo', WHITE],
                                      [0, '0 Mo', RED], [1_250_000, '1220,7 Go', WHITE]]) {
  test(`the space line with ${free} MB free`, async ({ page, host }) => {
    await host.open();
    await walk(page, host, 1);
    await page.locator('#accept').click();
    await button(page, 'J\'accepte →').click();
    const req = await host.answer('free', free);
    expect(req.params).toEqual([INFO.installDir]);
    await expect(page.locator('#s-free')).toHaveText(shown);
    await expect(page.locator('#s-need')).toHaveText('303 Mo');
    await expect(page.locator('#s-free')).toHaveCSS('color', colour);
  });
}

test('a need of 1024 MB or more is told in Go', async ({ page, host }) => {
  await host.open({ info: { ...INFO, needMB: 2150 } });
  await expect(page.locator('#sizeinfo')).toHaveText('Version 3.1 · 2,1 Go');
  await walk(page, host, 2, 1000);
  await expect(page.locator('#s-need')).toHaveText('2,1 Go');
  await expect(page.locator('#s-free')).toHaveCSS('color', RED);
});

test('overlapping space answers: the one that arrives last is shown', async ({ page, host }) => {
  await host.open();
  await walk(page, host, 1);
  await page.locator('#accept').click();
  await button(page, 'J\'accepte →').click();
  const first = await host.next('free');
  await button(page, '← Retour').click();
  await button(page, 'J\'accepte →').click();
  const second = await host.next('free');
  await host.reply(second, true, 2000);
  await host.reply(first, true, 1000);
  await expect(page.locator('#s-free')).toHaveText('1000 Mo');
});

test('window handling: drag with the primary button only, minimise, publisher link', async ({ page, host }) => {
  await host.open();
  const drag = page.locator('#drag');
  await drag.click({ button: 'right' });
  await drag.click({ button: 'middle' });
  await page.locator('#side').click({ button: 'right', position: { x: 120, y: 450 } });
  await host.settle();
  expect(host.sent('drag')).toHaveLength(0);

  await drag.click();
  expect((await host.answer('drag')).params).toEqual([]);
  await page.locator('#side img').click();
  await host.answer('drag');
  await page.locator('#side').click({ position: { x: 120, y: 450 } });
  await host.answer('drag');

  // Links and buttons in the sidebar and the title bar do not drag.
  await page.locator('#foot a').click();
  expect((await host.answer('openUrl')).params).toEqual(['https://orvandel.ca/']);
  await page.locator('#bmin').click();
  expect((await host.answer('minimize')).params).toEqual([]);
  await host.settle();
  expect(host.methods()).toEqual(['info', 'drag', 'drag', 'drag', 'openUrl', 'minimize']);
  await expect(page.locator('#foot a')).toHaveText('orvandel.ca');
  await expect(page.locator('#bmin')).toHaveAttribute('title', 'Réduire');
  await expect(page.locator('#bclose')).toHaveAttribute('title', 'Fermer');
});

test('reload, print, find and source view keys are swallowed; no context menu', async ({ page, host }) => {
  await host.open();
  await page.evaluate(() => {
    window.seen = [];
    addEventListener('keydown', e => seen.push(e.key + ':' + e.defaultPrevented));
    addEventListener('contextmenu', e => seen.push('menu:' + e.defaultPrevented));
  });
  for (const k of ['F5', 'Control+r', 'Control+Shift+R', 'Control+p', 'Control+f', 'Control+U', 'r', 'Control+a', 'Escape']) {
    await page.keyboard.press(k);
  }
  await page.locator('.page.on h1').click({ button: 'right' });
  await page.locator('#terms').click({ button: 'right', force: true });
  expect((await page.evaluate(() => seen)).filter(s => !s.startsWith('Control:') && !s.startsWith('Shift:'))).toEqual([
    'F5:true', 'r:true', 'R:true', 'p:true', 'f:true', 'U:true', 'r:false', 'a:false', 'Escape:false',
    'menu:true', 'menu:true']);
  // Still the same document: F5 did not reload it.
  expect(host.sent('info')).toHaveLength(1);
});

test('a file dragged in from outside is refused: the page never gives way to it', async ({ page, host }) => {
  await host.open();
  // The browser's own handling of a dropped file is to open it in place of the page; the page
  // cancels it at every element, the drag over it included.
  const seen = await page.evaluate(() => ['dragover', 'drop'].map(type => {
    const data = new DataTransfer();
    data.items.add(new File(['x'], 'Films.txt', { type: 'text/plain' }));
    const e = new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: data });
    document.querySelector('.page.on h1').dispatchEvent(e);
    return type + ':' + e.defaultPrevented;
  }));
  expect(seen).toEqual(['dragover:true', 'drop:true']);
});

// Shown on the page without its policy, which would refuse the request before the guard sees it.
test.describe('without the page\'s policy', () => {
  test.use({ html: pageText().replace(/<meta http-equiv="Content-Security-Policy"[^>]*>/, '') });

  test('the network guard sees a request to any address', async ({ page, host }) => {
    await host.open();
    await page.evaluate(() => fetch('https://example.invalid/x').catch(() => {}));
    await expect.poll(() => host.outside).toEqual(['https://example.invalid/x']);
    host.outside.length = 0;
  });
});
