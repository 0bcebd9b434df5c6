import { test, expect, walk, button, onScreen } from './host.mjs';

// The frame's measures, read from the laid-out page at the window's size.
const box = async (page, sel) => {
  const b = await page.locator(sel).first().boundingBox();
  return b && [Math.round(b.x), Math.round(b.y), Math.round(b.width), Math.round(b.height)];
};

test('the frame fills the window: sidebar, title bar, window buttons, bottom bars', async ({ page, host }) => {
  await host.open();
  await onScreen(page, 0);
  await expect.poll(() => box(page, '#app')).toEqual([0, 0, 940, 610]);
  // Inside the 1 px frame.
  await expect.poll(() => box(page, '#side')).toEqual([1, 1, 250, 608]);
  await expect.poll(() => box(page, '#main')).toEqual([251, 1, 688, 608]);
  await expect.poll(() => box(page, '.bar')).toEqual([251, 1, 688, 46]);
  await expect.poll(() => box(page, '#bclose')).toEqual([891, 8, 42, 32]);
  await expect.poll(() => box(page, '#bmin')).toEqual([847, 8, 42, 32]);
  expect((await box(page, '.logo')).slice(2)).toEqual([196, 38]);
  await expect.poll(() => box(page, '.page.on .bot')).toEqual([291, 535, 608, 74]);
  expect((await box(page, '.page.on .btn.pri')).slice(3)).toEqual([38]);
  await expect(page.locator('#app')).toHaveCSS('border-radius', '10px');
  await expect(page.locator('body')).toHaveCSS('font-size', '14px');
  await expect(page.locator('.page.on h1')).toHaveCSS('font-size', '28px');

  await walk(page, host, 2);
  expect((await box(page, '[data-pick="inst"]')).slice(3)).toEqual([32]);
  // A long path stays on one line, cut with an ellipsis.
  await page.evaluate(() => { S.inst = 'C:\\' + 'très long dossier\\'.repeat(20) + 'Lumavera'; setPaths(); });
  const path = page.locator('#p-inst');
  expect((await box(page, '#p-inst'))[3]).toBeLessThan(24);
  expect(await path.evaluate(p => p.scrollWidth > p.clientWidth)).toBe(true);
  await expect(path).toHaveCSS('text-overflow', 'ellipsis');
});

test('the finish screen\'s bottom bar spans the whole main area', async ({ page, host }) => {
  await host.open();
  await walk(page, host, 3);
  await button(page, 'Installer').click();
  await host.answer('free', 50_000);
  await host.tick(350);
  await host.answer('install');
  await host.done();
  await host.tick(650);
  await onScreen(page, 5);
  await expect.poll(() => box(page, '.page.on .bot')).toEqual([251, 535, 688, 74]);
  await expect.poll(() => box(page, '.page.on .badge')).toEqual([291, 61, 74, 74]);
});
