import { chromium } from '@playwright/test';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, writeFileSync } from 'node:fs';
const dir = mkdtempSync('/tmp/lvprobe'); mkdirSync(dir + '/Default'); writeFileSync(dir + '/Default/Preferences', JSON.stringify({ browser: { custom_chrome_frame: false } }));
const s = +process.argv[2];
const ctx = await chromium.launchPersistentContext(dir, { headless: false, executablePath: '/usr/bin/chromium', viewport: null,
  args: ['--disable-gpu', '--no-first-run', `--force-device-scale-factor=${s}`, '--kiosk'] });
let page = ctx.pages()[0] || await ctx.waitForEvent('page');
await page.setContent('<title>probe</title>');
const vv = () => page.evaluate(() => [visualViewport.width * devicePixelRatio, visualViewport.height * devicePixelRatio]);
const [id] = execFileSync('xdotool', ['search', '--onlyvisible', '--class', 'chromium']).toString().trim().split('\n');
execFileSync('xdotool', ['windowmove', '--sync', id, '0', '0']);
const W = Math.trunc(940 * s), H = Math.trunc(610 * s);
const size = async (w, h) => { const before = await vv(); execFileSync('xdotool', ['windowsize', '--sync', id, String(w), String(h)]);
  await page.waitForFunction(b => visualViewport.width * devicePixelRatio !== b[0] || visualViewport.height * devicePixelRatio !== b[1], before).catch(()=>{}); return vv(); };
let ww = W, wh = H, [w1, h1] = await size(ww, wh), n = 0;
while ((Math.abs(w1 - W) > 0.01 || Math.abs(h1 - H) > 0.01) && n++ < 8) { ww += Math.round(W - w1); wh += Math.round(H - h1); [w1, h1] = await size(ww, wh); console.log(ww, wh, w1, h1); }
console.log('tries', n);
console.log(s, W, H, w1, h1, await page.evaluate(() => [visualViewport.width, visualViewport.height, innerWidth, innerHeight, matchMedia('(height < 610px)').matches, matchMedia('(height < 609px)').matches]));
await ctx.close();
