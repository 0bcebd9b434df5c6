// The page in the window the installer really opens at each Windows display scale, 100 % to
// 300 %: 940 × 610 logical pixels truncated to whole device pixels (1175 × 762 at 125 %), so the
// page's viewport can fall a fraction short of 940 × 610 (609.6 at 125 %). That is still the
// full-size window and must show the full-size design. Headless Chromium only gives whole CSS
// sizes: this takes a real Chromium window under the X server that run.sh starts, at a forced
// device scale, sized in device pixels from outside as Windows sizes the web view.
import { test, expect, attach, pageText, onScreen, walk, atRest } from './host.mjs';
import { chromium } from '@playwright/test';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import config from './playwright.config.mjs';

const SCALES = [1, 1.25, 1.5, 1.75, 2, 2.25, 2.5, 2.75, 3];
const xdo = (...args) => execFileSync('xdotool', args.map(String)).toString().trim();

// Where the full-size design puts each box, and whether anything scrolls or sticks.
const layout = () => {
  const boxes = {};
  for (const sel of ['#side', '#main', '.bar', '.page.on', '.page.on h1, .page.on h2', '.page.on .bot', '.page.on .btn.pri', '#steps li.on', '#foot'])
    boxes[sel] = Object.values(document.querySelector(sel).getBoundingClientRect().toJSON()).slice(0, 4);
  const scrolls = [...document.querySelectorAll('*')].filter(el => {
    const c = getComputedStyle(el);
    return ['auto', 'scroll'].includes(c.overflowY) && el.id !== 'terms' && el.id !== 'fb-list';
  }).map(el => el.id || el.className);
  return { boxes, scrolls, sticky: getComputedStyle(document.querySelector('.page.on .bot')).position };
};

// The welcome and options screens, as the page lays them out.
async function screens(page, host) {
  await host.open();
  await onScreen(page, 0);
  await atRest(page);
  const welcome = await page.evaluate(layout);
  await walk(page, host, 3);
  await atRest(page);
  return { welcome, options: await page.evaluate(layout) };
}

test.describe.configure({ mode: 'serial' });

let design;
test('the full-size design, at 940 × 610', async ({ page, host }) => {
  design = await screens(page, host);
  expect(design.welcome.sticky).toBe('static');
  expect(design.welcome.scrolls).toEqual([]);
});

for (const s of SCALES) {
  test(`display scale ${s * 100} %: the window of ${Math.trunc(940 * s)} × ${Math.trunc(610 * s)} device pixels shows the full-size design`, async () => {
    expect(process.env.DISPLAY, 'an X server (tests/browser/run.sh starts one)').toBeTruthy();
    const W = Math.trunc(940 * s), H = Math.trunc(610 * s);
    const dir = mkdtempSync(join(tmpdir(), 'lumavera-window-'));
    const context = await chromium.launchPersistentContext(dir, {
      headless: false, executablePath: config.use.launchOptions.executablePath, viewport: null, locale: config.use.locale,
      args: [...config.use.launchOptions.args, `--force-device-scale-factor=${s}`, '--kiosk'],
    });
    try {
      const page = context.pages()[0] || await context.waitForEvent('page');
      const host = await attach(page, pageText());
      await host.open();
      // The one window of this browser, at the screen's corner, sized from outside in device
      // pixels until its viewport has the installer's size. Chromium keeps the window's bounds
      // in whole logical pixels, so at some scales the viewport can only be a pixel either side
      // of it: then the smaller one, the harder case, is kept.
      const [id] = xdo('search', '--onlyvisible', '--class', 'chromium').split('\n');
      xdo('windowmove', '--sync', id, 0, 0);
      const got = () => page.evaluate(() => [visualViewport.width * devicePixelRatio, visualViewport.height * devicePixelRatio].map(v => Math.round(v * 100) / 100));
      const tried = new Map();
      let size = [W, H];
      for (;;) {
        const before = await got();
        xdo('windowsize', '--sync', id, ...size);
        await page.waitForFunction(b => [visualViewport.width * devicePixelRatio, visualViewport.height * devicePixelRatio]
          .some((v, i) => Math.abs(v - b[i]) > 0.01), before, { timeout: 5000 }).catch(() => {});
        const now = await got();
        tried.set(size.join(), now);
        if (now[0] === W && now[1] === H) break;
        const next = [size[0] + Math.round(W - now[0]), size[1] + Math.round(H - now[1])];
        if (!tried.has(next.join())) { size = next; continue; }
        const best = [...tried].filter(([, v]) => v[0] === W && v[1] <= H).sort((a, b) => b[1][1] - a[1][1])[0];
        expect(best, `a viewport of ${W} × ${H} device pixels or just below; tried ${JSON.stringify([...tried])}`).toBeTruthy();
        size = best[0].split(',').map(Number);
        xdo('windowsize', '--sync', id, ...size);
        await page.waitForFunction(v => Math.abs(visualViewport.height * devicePixelRatio - v) < 0.01, best[1][1]);
        break;
      }
      const [w, h] = await got();
      expect(w).toBe(W);
      expect(H - h).toBeGreaterThanOrEqual(0);
      expect(H - h).toBeLessThan(3);
      const css = await page.evaluate(() => visualViewport.height);
      // The fraction is really there where Windows would give one.
      if (!Number.isInteger(610 * s)) expect(Number.isInteger(css), `viewport height ${css}`).toBe(false);
      if (s === 1.25) expect(css).toBeCloseTo(609.6, 3);

      const seen = await screens(page, host);
      for (const name of ['welcome', 'options']) {
        expect(seen[name].sticky, `${name}: the bottom bar`).toBe('static');
        expect(seen[name].scrolls, `${name}: what scrolls`).toEqual([]);
        for (const [sel, box] of Object.entries(design[name].boxes)) {
          const at = seen[name].boxes[sel];
          // Text is measured at the device scale, a pixel or so apart from one scale to another.
          expect(box.map((v, i) => Math.abs(v - at[i]) <= 2).every(Boolean), `${name}: ${sel} at ${at} for ${box}`).toBe(true);
        }
      }
      expect(host.outside).toEqual([]);
    } finally {
      await context.close();
      rmSync(dir, { recursive: true, force: true });
    }
  });
}
