// Writes the six screens, both dialogs and a control with the keyboard's focus at 940 × 610 as
// PNG files, to compare with the design; then the options screen at Windows' 150 % text size,
// the page in a light and a dark contrast theme, and the terms, a failed run and the finish at the
// largest text sizes.
// Usage: node screenshots.mjs DIR
import { chromium } from '@playwright/test';
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import config from './playwright.config.mjs';
import { attach, pageText, walk, button, onScreen, atRest, DEFAULTS, LONGEST } from './host.mjs';
import { logoPNG } from './png.mjs';

const dir = resolve(process.argv[2] || 'screenshots');
mkdirSync(dir, { recursive: true });
const real = new URL('../../setup/page/logo.png', import.meta.url);
const logo = existsSync(real) ? readFileSync(real) : logoPNG();

// Headless Chromium hides scroll bars unless told otherwise; the terms box and the folder list
// draw their own.
const browser = await chromium.launch({ ...config.use.launchOptions, ignoreDefaultArgs: ['--hide-scrollbars'] });
const page = await browser.newPage({ viewport: config.use.viewport, locale: config.use.locale });
const host = await attach(page, pageText(logo));
// Transitions are finished and endless animations held at their start, so each picture is the
// state at rest.
const shot = async name => {
  await page.screenshot({ path: join(dir, name + '.png'), animations: 'disabled' });
  console.log(join(dir, name + '.png'));
};

await host.open();
await onScreen(page, 0);
await shot('0-welcome');
await walk(page, host, 1);
await shot('1-terms');
await page.locator('#accept').click();
await button(page, 'J\'accepte →').click();
await host.answer('free', 1_250_000);
await page.locator('#s-free').filter({ hasText: 'Go' }).waitFor();
await shot('2-locations');

await page.locator('[data-pick="inst"]').click();
await host.answer('listDir', {
  path: 'D:\\', parent: '',
  dirs: ['Apps', 'Archives', 'Documents', 'Films & séries', 'Jeux', 'Musique', 'Photos <2024>', 'Sauvegardes',
         'Téléchargements', 'Vidéos de famille']
    .map(name => ({ name, path: 'D:\\' + name })),
});
await page.locator('#fb-list .row').first().waitFor();
await shot('6-folder-browser');
await page.locator('#fb-new').click();
await host.tick(60);
await page.locator('#ask-in').fill('Lumavera');
await shot('7-prompt');
await page.locator('#ask-no').click();
await page.locator('#fb-cancel').click();

await button(page, 'Suivant →').click();
await onScreen(page, 3);
await page.locator('[data-opt="firewall"]').click();
await shot('3-options');
// The keyboard's focus ring, on the option row after the one just clicked.
await page.keyboard.press('Tab');
await page.locator('[data-opt="launch"]:focus-visible').waitFor();
await shot('8-keyboard-focus');

await button(page, 'Installer').click();
await host.answer('free', 1_250_000);
await host.tick(350);
await host.answer('install');
await host.progress(42.9, 'Copie : Lumavera\\bin\\win32-x64\\ffmpeg.exe', 'files');
await shot('4-progress');
await host.error(LONGEST);
await shot('4-progress-failed');
await page.locator('#b-retry').click();
await host.answer('install');
await host.progress(100, 'Terminé', 'fw');
await host.done();
await host.tick(650);
await onScreen(page, 5);
await shot('5-finish');

await page.close();

// What people who use Windows' accessibility settings get: the text size shrinks the CSS viewport
// (940/1.5 × 610/1.5) at a device scale of 1.5; a contrast theme forces the system's colours.
const textSize = ts => ({ viewport: { width: Math.floor(940 / ts), height: Math.floor(610 / ts) }, deviceScaleFactor: ts });
// to: 1 terms, 3 options, 4 progress, 5 a failed run, 6 the finish screen.
const other = async (name, options, media, to) => {
  const p = await browser.newPage({ viewport: config.use.viewport, locale: config.use.locale, ...options });
  if (media) await p.emulateMedia(media);
  const h = await attach(p, pageText(logo));
  await h.open({ info: DEFAULTS });
  await onScreen(p, 0);
  if (to === 1) await walk(p, h, 1);
  if (to >= 3) {
    await walk(p, h, 3);
    // As a user clicks it: where the row shows above the bar, without scrolling the screen (a
    // row under the bar is left as it is).
    await atRest(p);
    const row = await p.locator('[data-opt="firewall"]').boundingBox(), bar = await p.locator('.page.on .bot').boundingBox();
    const bottom = Math.min(row.y + row.height, bar.y);
    if (bottom - row.y > 4) await p.mouse.click(row.x + row.width / 2, (row.y + bottom) / 2);
  }
  if (to >= 4) {
    await button(p, 'Installer').click();
    await h.answer('free', 1_250_000);
    await h.tick(350);
    await h.answer('install');
    await h.progress(42.9, 'Copie : Lumavera\\bin\\win32-x64\\ffmpeg.exe', 'files');
  }
  if (to === 5) await h.error(LONGEST);
  if (to === 6) {
    await h.done();
    await h.tick(650);
    await onScreen(p, 5);
  }
  await p.screenshot({ path: join(dir, name + '.png'), animations: 'disabled' });
  console.log(join(dir, name + '.png'));
  if (h.outside.length) throw new Error('requests to outside addresses: ' + h.outside.join(' '));
  await p.close();
};
await other('9-text-size-150', textSize(1.5), null, 3);
await other('10-contrast-light', {}, { forcedColors: 'active', colorScheme: 'light' }, 3);
await other('11-contrast-dark', {}, { forcedColors: 'active', colorScheme: 'dark' }, 4);
await other('12-text-size-175-terms', textSize(1.75), null, 1);
await other('13-text-size-200-failed', textSize(2), null, 5);
await other('14-text-size-225-failed', textSize(2.25), null, 5);
await other('15-text-size-225-progress', textSize(2.25), { forcedColors: 'active', colorScheme: 'dark' }, 4);
await other('16-text-size-200-finish', textSize(2), null, 6);
await other('17-text-size-225-finish', textSize(2.25), { forcedColors: 'active', colorScheme: 'light' }, 6);

await browser.close();
if (host.outside.length) throw new Error('requests to outside addresses: ' + host.outside.join(' '));
