// The page in Windows' contrast themes (forced colours), light and dark: every state the normal
// theme tells by colour alone keeps a form of its own.
import { test, expect, onScreen, button, walk, atRest, startRun } from './host.mjs';
import config from './playwright.config.mjs';

const SCHEMES = ['light', 'dark'];
// Scroll bars drawn, as the installer's web view draws them (headless Chromium hides them).
test.use({ launchOptions: { ...config.use.launchOptions, ignoreDefaultArgs: ['--hide-scrollbars'] } });

// Computed colours of the first element matching each selector, at rest.
const styles = async (page, sels, prop) => {
  await atRest(page);
  return page.evaluate(([sels, prop]) => sels.map(s => getComputedStyle(document.querySelector(s))[prop]), [sels, prop]);
};

// The rendered pixels of an element (less inset on each side), decoded in the page, as
// [r, g, b] triples in rows.
async function pixels(page, locator, inset = 0) {
  await atRest(page);
  const b = await locator.first().boundingBox();
  return area(page, { x: b.x + inset, y: b.y + inset, width: b.width - 2 * inset, height: b.height - 2 * inset });
}
async function area(page, clip) {
  const png = await page.screenshot({ animations: 'disabled', clip });
  const px = await page.evaluate(async bytes => {
    const img = await createImageBitmap(new Blob([new Uint8Array(bytes)], { type: 'image/png' }));
    const c = new OffscreenCanvas(img.width, img.height).getContext('2d');
    c.drawImage(img, 0, 0);
    return [...c.getImageData(0, 0, img.width, img.height).data];
  }, [...png]);
  const out = [];
  for (let i = 0; i < px.length; i += 4) out.push([px[i], px[i + 1], px[i + 2]]);
  return out;
}
const far = (a, b) => Math.max(...a.map((v, i) => Math.abs(v - b[i])));
// The colour most pixels have, and how far the most different pixel lies from it.
function look(px) {
  const count = new Map();
  for (const p of px) count.set(p.join(), (count.get(p.join()) || 0) + 1);
  const top = [...count].sort((a, b) => b[1] - a[1])[0][0].split(',').map(Number);
  return { top, spread: Math.max(...px.map(p => far(p, top))) };
}
// How many pixels of two pictures of the same size clearly differ.
const differ = (a, b) => a.filter((p, i) => b[i] && far(p, b[i]) > 100).length;

test('the emulation gives a light and a dark contrast palette', async ({ page, host }) => {
  await host.open();
  const palette = () => page.evaluate(() => {
    const probe = document.createElement('div');
    probe.style.cssText = 'forced-color-adjust:none;background:Canvas;color:CanvasText';
    document.body.append(probe);
    const c = getComputedStyle(probe);
    const out = { forced: matchMedia('(forced-colors: active)').matches, canvas: c.backgroundColor, text: c.color };
    probe.remove();
    return out;
  });
  const lum = rgb => rgb.match(/\d+/g).slice(0, 3).reduce((a, v) => a + +v, 0) / 3;
  expect((await palette()).forced).toBe(false);
  await page.emulateMedia({ forcedColors: 'active', colorScheme: 'light' });
  const light = await palette();
  await page.emulateMedia({ forcedColors: 'active', colorScheme: 'dark' });
  const dark = await palette();
  expect(light.forced && dark.forced).toBe(true);
  expect(lum(light.canvas)).toBeGreaterThan(200);
  expect(lum(light.text)).toBeLessThan(60);
  expect(lum(dark.canvas)).toBeLessThan(60);
  expect(lum(dark.text)).toBeGreaterThan(200);
});

for (const colorScheme of SCHEMES) {
  test.describe(`contrast theme, ${colorScheme}`, () => {
    test.beforeEach(async ({ page }) => { await page.emulateMedia({ forcedColors: 'active', colorScheme }); });

    test('ticks, the current step, buttons, low free space and the focus ring', async ({ page, host }) => {
      await host.open();
      await walk(page, host, 1);
      // Disabled and enabled buttons differ, in colour and not only in opacity.
      const [off] = await styles(page, ['#b-accept'], 'color');
      await page.locator('#accept').click();
      const [on, other] = await styles(page, ['#b-accept', '.page.on [data-go="0"]'], 'color');
      expect(off).not.toBe(on);
      expect(on).toBe(other);
      await button(page, 'J\'accepte →').click();
      await host.answer('free', 100);
      await onScreen(page, 2);
      // Low free space: said in words on screen, not only by colour.
      await expect(page.locator('#s-low')).toBeVisible();
      await expect(page.locator('#s-low')).toHaveText(' (insuffisant)');
      await button(page, 'Suivant →').click();
      await onScreen(page, 3);
      await page.locator('[data-opt="firewall"]').click();

      // A tick is drawn against its box's own background; an unticked box is empty.
      const ticked = look(await pixels(page, page.locator('[data-opt="desktop"] .box'), 3));
      const unticked = look(await pixels(page, page.locator('[data-opt="firewall"] .box'), 3));
      expect(ticked.spread, 'the tick against its box').toBeGreaterThan(100);
      expect(unticked.spread, 'an unticked box is empty').toBeLessThan(30);
      expect(far(ticked.top, unticked.top), 'ticked and unticked boxes').toBeGreaterThan(100);
      const [tick, box] = await page.evaluate(() => [
        getComputedStyle(document.querySelector('[data-opt="desktop"] .box svg')).color,
        getComputedStyle(document.querySelector('[data-opt="desktop"] .box')).backgroundColor]);
      expect(tick, 'the tick\'s colour against its box\'s computed background').not.toBe(box);

      // The current step stands out from the others, and a done step from one to come.
      const row = async sel => look(await pixels(page, page.locator(sel), 2)).top;
      const [current, next, done] = [await row('#steps li.on'), await row('#steps li[data-s="4"]'), await row('#steps li.done')];
      expect(far(current, next), 'the current step against the next').toBeGreaterThan(100);
      expect(far(current, done), 'the current step against a done one').toBeGreaterThan(100);
      const circle = async sel => look(await pixels(page, page.locator(sel), 5)).top;
      expect(far(await circle('#steps li.done .n'), await circle('#steps li[data-s="4"] .n')), 'a done step against one to come')
        .toBeGreaterThan(100);
      // The current step's circle has no halo: just outside it, the row's colour, as further out.
      const c = await page.locator('#steps li.on .n').boundingBox(), li = await page.locator('#steps li.on').boundingBox();
      const [beside] = await area(page, { x: c.x - 2, y: c.y + c.height / 2, width: 1, height: 1 });
      const [further] = await area(page, { x: li.x + 3, y: c.y + c.height / 2, width: 1, height: 1 });
      expect(far(beside, further), `beside the circle ${beside}, further out ${further}`).toBeLessThanOrEqual(8);

      // The logo's lettering, drawn light, stays on a dark plate whatever the theme.
      const logo = look(await pixels(page, page.locator('.logo'), 4));
      expect(Math.max(...logo.top), 'the logo\'s plate').toBeLessThan(80);

      // The keyboard's ring is drawn, in a colour of the theme that is not the background.
      await page.keyboard.press('Tab');
      const ring = await page.evaluate(() => {
        const c = getComputedStyle(document.activeElement);
        return { style: c.outlineStyle, color: c.outlineColor, canvas: getComputedStyle(document.body).backgroundColor };
      });
      expect(ring.style).toBe('solid');
      expect(ring.color).not.toBe(ring.canvas);
    });

    test('the progress bar, the rows of the run and the finish badge', async ({ page, host }) => {
      await host.open();
      await walk(page, host, 3);
      await startRun(page, host);
      await host.progress(42.9, 'Copie : server.js', 'files');

      // The track has an edge of its own, and the fill inside it differs from the rest of it.
      const track = look(await pixels(page, page.locator('.track')));
      const fill = look(await pixels(page, page.locator('#bar'), 2)).top;
      const screen = look(await pixels(page, page.locator('.page.on .lead'))).top;
      expect(track.spread, 'the track has an edge').toBeGreaterThan(100);
      expect(far(fill, track.top), 'the fill against the track').toBeGreaterThan(100);

      // Pending, running, done and failed rows: four markers of four forms.
      const markers = async () => Promise.all([0, 1, 2].map(i => pixels(page, page.locator('#log .mk').nth(i))));
      const [doneRow, running, pending] = await markers();
      await host.error('Refusé.');
      const failed = (await markers())[1];
      const forms = { done: doneRow, running, pending, failed };
      for (const [a, pa] of Object.entries(forms))
        for (const [b, pb] of Object.entries(forms))
          if (a < b) expect(differ(pa, pb), `${a} and ${b} rows`).toBeGreaterThan(8);

      await page.locator('#b-retry').click();
      await host.answer('install');
      await host.done();
      await host.tick(650);
      await onScreen(page, 5);
      const badge = look(await pixels(page, page.locator('.badge'), 16));
      expect(badge.spread, 'the tick against the badge').toBeGreaterThan(100);
      expect(far(badge.top, screen), 'the badge against the screen').toBeGreaterThan(100);
    });
  });
}

test('the normal theme keeps its own colours', async ({ page, host }) => {
  await host.open();
  await walk(page, host, 3);
  expect(await styles(page, ['.check.on .box', '#steps li.on .n'], 'backgroundColor')).toEqual(['rgb(255, 90, 100)', 'rgb(255, 90, 100)']);
  await expect(page.locator('#s-low')).toBeHidden();
});

test('contrast theme, light: the logo\'s plate reaches past the picture, with no glow beyond it', async ({ page, host }) => {
  await page.emulateMedia({ forcedColors: 'active', colorScheme: 'light' });
  await host.open();
  await onScreen(page, 0);
  await atRest(page);
  const b = await page.locator('.logo').boundingBox();
  const canvas = look(await area(page, { x: 230, y: 420, width: 10, height: 10 })).top;
  // A margin of plate round the picture's own edges, the icon's included.
  for (const [x, y, width, height] of [[b.x - 3, b.y + 4, 1, b.height - 8], [b.x + 4, b.y - 3, b.width - 8, 1], [b.x + 4, b.y + b.height + 2, b.width - 8, 1]])
    expect(Math.max(...(await area(page, { x, y, width, height })).flat()), `plate at ${x}, ${y}`).toBeLessThan(80);
  // Beyond the plate, the sidebar's own background, untinted.
  const below = await area(page, { x: b.x + 10, y: b.y + b.height + 9, width: b.width - 20, height: 4 });
  expect(Math.max(...below.map(p => far(p, canvas))), 'no glow under the logo').toBeLessThanOrEqual(8);
});

// Wide and narrow windows: the bar starts after the sidebar or after the rail.
for (const ts of [1.25, 1.5, 2.25]) test.describe(`text size ${ts * 100} %`, () => {
  test.use({ viewport: { width: Math.floor(940 / ts), height: Math.floor(610 / ts) }, deviceScaleFactor: ts });

  test('the bottom bar that stays put shows the window\'s glow as the screen above it does', async ({ page, host }) => {
    await host.open();
    await walk(page, host, 3);
    // What scrolls beneath the bar hidden, the window's background shows above it.
    await page.evaluate(() => { for (const el of document.querySelector('.page.on').children) if (!el.matches('.bot')) el.style.visibility = 'hidden'; });
    await atRest(page);
    const bar = await page.locator('.page.on .bot').boundingBox();
    const above = (await area(page, { x: bar.x + 3, y: bar.y - 3, width: 1, height: 1 }))[0];
    const inside = (await area(page, { x: bar.x + 3, y: bar.y + 6, width: 1, height: 1 }))[0];
    expect(far(above, inside), `the screen ${above} and the bar ${inside}`).toBeLessThanOrEqual(2);
  });
});

// At large text sizes, in both contrast themes: what the normal theme draws with shadows and
// tints, which the themes remove or keep in the wrong colours.
for (const colorScheme of SCHEMES) test.describe(`contrast theme, ${colorScheme}, at large text`, () => {
  test.beforeEach(async ({ page }) => { await page.emulateMedia({ forcedColors: 'active', colorScheme }); });
  const at = ts => ({ viewport: { width: Math.floor(940 / ts), height: Math.floor(610 / ts) }, deviceScaleFactor: ts });

  test.describe('175 %', () => {
    test.use(at(1.75));

    test('nothing scrolled shows below the bar that stays put', async ({ page, host }) => {
      await host.open();
      await walk(page, host, 3);
      await atRest(page);
      // Between the bar and the window's bottom edge, every row of pixels is of one colour:
      // no line of the options scrolled beneath it.
      const bar = await page.locator('.page.on .bot').boundingBox(), bottom = page.viewportSize().height;
      const strip = await area(page, { x: bar.x + 8, y: bar.y + bar.height - 3, width: bar.width - 16, height: bottom - (bar.y + bar.height - 3) });
      const width = Math.round((bar.width - 16) * 1.75);
      for (let r = 0; r * width < strip.length; r++)
        expect(look(strip.slice(r * width, (r + 1) * width)).spread, `pixel row ${r} under the bar`).toBeLessThan(40);
    });
  });

  // The thumb of a short scroll bar is a bar, not a ring: down its length, its middle is drawn
  // wherever anything across it is.
  const thumb = async (page, locator) => {
    await atRest(page);
    const b = await locator.boundingBox(), dpr = await page.evaluate(() => devicePixelRatio);
    // Clear of the box's border; its middle three fifths, clear of its rounded corners.
    const strip = await area(page, { x: b.x + b.width - 11, y: b.y + 2, width: 10, height: b.height - 4 });
    const w = Math.round(10 * dpr), canvas = look(strip).top, rows = [];
    for (let r = 0; r * w < strip.length; r++) rows.push(strip.slice(r * w, (r + 1) * w).slice(Math.round(w * .2), Math.round(w * .8)));
    const inked = rows.filter(p => p.some(q => far(q, canvas) > 100)).length;
    const filled = rows.filter(p => far(p[Math.floor(p.length / 2)], canvas) > 100).length;
    expect(inked, 'a thumb is drawn').toBeGreaterThan(8);
    expect(filled, `its middle is drawn along its length (${filled} of ${inked} rows)`).toBeGreaterThan(inked - 6);
  };
  test.describe('short scroll thumbs', () => {
    test.describe('175 %', () => {
      test.use(at(1.75));
      test('the terms', async ({ page, host }) => {
        await host.open();
        await walk(page, host, 1);
        await thumb(page, page.locator('#terms'));
      });
    });
    test.describe('225 %', () => {
      test.use(at(2.25));
      test('the folder list', async ({ page, host }) => {
        await host.open();
        await walk(page, host, 2);
        await page.locator('[data-pick="inst"]').click();
        await host.answer('listDir', { path: 'D:\\', parent: '', dirs: ['Apps', 'Archives', 'Documents', 'Films', 'Jeux', 'Musique', 'Photos', 'Vidéos'].map(name => ({ name, path: 'D:\\' + name })) });
        await expect(page.locator('#fb-ok')).toBeEnabled();
        await thumb(page, page.locator('#fb-list'));
      });
    });
  });
});
