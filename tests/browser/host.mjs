// The native side as the page sees it, played by the tests: the page is loaded the way the host
// loads it (logo placeholder replaced, bridge added as a start-up script), every request text the
// page posts is received here, and answers and calls go back as the script texts the host
// evaluates. Nothing may leave for any address.
import { test as base, expect } from '@playwright/test';
import { readFileSync } from 'node:fs';
import { bridge } from './bridge.mjs';
import { logoPNG } from './png.mjs';

export { expect };
export const source = readFileSync(new URL('../../setup/page/index.html', import.meta.url), 'utf8');
export const PAGE_URL = 'https://installer.invalid/';
export const SHOW = "window.__show=1;document.body&&document.body.classList.add('in')";

export const INFO = {
  installDir: 'C:\\Users\\Lou\\AppData\\Local\\Programs\\Lumavera',
  mediaDir: 'C:\\Users\\Lou\\Videos\\Lumavera',
  upgrade: false, oldVersion: '', version: '3.1', needMB: 303,
};

// The default folders of a user whose name has 20 characters, and every message the native side
// can end a run with for them, the system's own texts as French Windows words them. Two refuse the
// install request itself; the others end a run that had started. The longest one, at 175 %, has
// no room beside the heading and the bar: there its reason wins, as it does for all at 200 %.
// And the folder browser's message for a folder it cannot make there.
export const HOME = 'C:\\Users\\Zoé-Gabrielle.Bérubé';
export const PROG = HOME + '\\AppData\\Local\\Programs\\Lumavera';
export const MEDIA = HOME + '\\Videos\\Lumavera';
const RUNTIME = PROG + '\\Lumavera\\runtime\\win32-x64';
export const SHARING = 'Le processus ne peut pas accéder au fichier car ce fichier est utilisé par un autre processus.';
export const MESSAGES = [
  ['run', `Impossible de créer ${PROG} : mkdir ${PROG}: Accès refusé.`],
  ['run', 'Fichier d\'installation endommagé : télécharge-le à nouveau.'],
  ['run', `mkdir ${RUNTIME}: Impossible de créer un fichier déjà existant.`],
  ['run', `Écriture refusée dans ${RUNTIME} (open ${RUNTIME}\\node.exe.lvnew: ${SHARING})`, 1.75],
  ['run', `Écriture impossible (disque plein ?) : write ${RUNTIME}\\node.exe.lvnew: Espace insuffisant sur le disque.`],
  ['run', 'Le fichier node.exe est utilisé par un autre programme. Ferme Lumavera et réessaie.'],
  ['run', `Impossible de créer ${MEDIA}\\Films : choisis un dossier où tu peux écrire.`],
  ['refused', 'Choisis des dossiers complets (ex. C:\\…).'],
  ['refused', 'Le dossier des films ne peut pas être à l\'intérieur du dossier du programme.'],
];
export const MKDIR = `Impossible de créer « ${MEDIA}\\Nouveau dossier ».`;
export const DEFAULTS = { ...INFO, installDir: PROG, mediaDir: MEDIA };
export const LONGEST = MESSAGES.reduce((a, [, m]) => m.length > a.length ? m : a, '');

// The host replaces the first placeholder only.
export const pageText = (png = logoPNG()) =>
  source.replace('{{LOGO}}', () => 'data:image/png;base64,' + png.toString('base64'));

// The host's JSON: object keys sorted, U+2028 and U+2029 escaped.
export const jsStr = s => JSON.stringify(s).replace(/\u2028/g, '\\u2028').replace(/\u2029/g, '\\u2029');
export function json(v) {
  if (Array.isArray(v)) return '[' + v.map(json).join(',') + ']';
  if (v && typeof v === 'object') {
    return '{' + Object.keys(v).sort().map(k => jsStr(k) + ':' + json(v[k])).join(',') + '}';
  }
  return typeof v === 'string' ? jsStr(v) : JSON.stringify(v ?? null);
}

// Stands in for WebView2's window.chrome.webview; test-only.
const webview = 'window.chrome=window.chrome||{};window.chrome.webview={postMessage:function(t){window.__hostReceive(t)}};';

export class Host {
  constructor(page) {
    this.page = page;
    this.log = [];      // every request, in the order posted
    this.unread = [];   // requests no test has taken yet
    this.waiting = [];
  }

  receive(text) {
    const r = { ...JSON.parse(text), text };
    this.log.push(r);
    const w = this.waiting.findIndex(w => w.method === r.method);
    if (w >= 0) this.waiting.splice(w, 1)[0].resolve(r);
    else this.unread.push(r);
  }

  // The oldest request of that method not taken yet, waiting for it if need be.
  next(method, timeout = 30_000) {
    const i = this.unread.findIndex(r => r.method === method);
    if (i >= 0) return Promise.resolve(this.unread.splice(i, 1)[0]);
    return new Promise((resolve, reject) => {
      const w = { method, resolve: r => { clearTimeout(timer); resolve(r); } };
      const timer = setTimeout(() => {
        this.waiting.splice(this.waiting.indexOf(w), 1);
        reject(new Error(`the page sent no ${method} request; it sent: ${this.methods().join(', ')}`));
      }, timeout);
      this.waiting.push(w);
    });
  }

  methods() { return this.log.map(r => r.method); }
  sent(method) { return this.log.filter(r => r.method === method); }
  // Lets every request already posted reach us: a few round trips through the page.
  async settle() { for (let i = 0; i < 3; i++) await this.page.evaluate(() => 0); }

  // Evaluates a script text in the page the way the host does: fire and forget, global scope.
  run(script) { return this.page.evaluate(s => { (0, eval)(s); }, script); }
  reply(req, ok, value = null) { return this.run(`window.__lvReply(${req.id},${ok},${json(value)})`); }
  async answer(method, value = null) { const r = await this.next(method); await this.reply(r, true, value); return r; }
  async fail(method, message) { const r = await this.next(method); await this.reply(r, false, message); return r; }
  progress(pct, label, step) { return this.run(`onProgress(${pct.toFixed(1)},${jsStr(label)},${jsStr(step)})`); }
  error(message) { return this.run(`onError(${jsStr(message)})`); }
  done() { return this.run('onDone()'); }
  close() { return this.run('closeApp()'); }
  show() { return this.run(SHOW); }
  tick(ms) { return this.page.clock.runFor(ms); }

  // Loads the page, shows the window and answers info (unless told otherwise).
  async open({ info = INFO, show = true } = {}) {
    await this.page.goto(PAGE_URL);
    if (show) await this.show();
    if (info) await this.answer('info', info);
  }
}

// Puts a page in the host's place: page text served for PAGE_URL alone, every other address
// refused and recorded, the bridge and the stand-in web view added as start-up scripts, and the
// page's timers on a paused clock (unless paused is false: the accessibility engine needs time
// to flow).
export async function attach(page, html = pageText(), { paused = true } = {}) {
  const host = new Host(page);
  host.outside = [];
  page.on('request', r => { if (r.url() !== PAGE_URL) host.outside.push(r.url()); });
  page.on('websocket', ws => host.outside.push(ws.url()));
  await page.route('**/*', route => route.request().url() === PAGE_URL
    ? route.fulfill({ contentType: 'text/html; charset=utf-8', body: html })
    : route.abort('blockedbyclient'));
  await page.exposeFunction('__hostReceive', t => host.receive(t));
  await page.addInitScript(webview);
  await page.addInitScript(bridge);
  if (paused) {
    await page.clock.install({ time: new Date('2026-12-19T12:00:00Z') });
    await page.clock.pauseAt(new Date('2026-12-19T12:00:01Z'));
  }
  return host;
}

export const test = base.extend({
  html: [pageText(), { option: true }],
  paused: [true, { option: true }],
  host: async ({ page, html, paused }, use) => {
    const host = await attach(page, html, { paused });
    await use(host);
    expect(host.outside, 'requests to outside addresses').toEqual([]);
  },
});

// Locators and walks shared by the flows.
export const screen = page => page.locator('.page.on');
export const onScreen = (page, n) => expect(screen(page)).toHaveAttribute('data-p', String(n));
export const button = (page, name) => screen(page).getByRole('button', { name, exact: true });

// From the welcome screen to the given screen (1 terms, 2 locations, 3 options), answering the
// locations screen's free-space request with freeMB.
export async function walk(page, host, to, freeMB = 50_000) {
  await button(page, 'Commencer →').click();
  if (to === 1) return;
  if (!await page.locator('#accept.on').count()) await page.locator('#accept').click();
  await button(page, 'J\'accepte →').click();
  await host.answer('free', freeMB);
  if (to === 2) return;
  await button(page, 'Suivant →').click();
  await onScreen(page, 3);
}

// Every transition that ends has ended (the endless shine and spinner aside).
export const atRest = page => page.evaluate(() => Promise.all(document.getAnimations()
  .filter(a => a.effect.getComputedTiming().endTime !== Infinity).map(a => a.finished.catch(() => {}))));

// From the options screen: the install button pressed, with space enough, and the run started.
export async function startRun(page, host) {
  await button(page, 'Installer').click();
  await host.answer('free', 50_000);
  await host.tick(350);
  return host.answer('install');
}

// Each element's classes, sorted, as one text per element: "done on", "ok", "".
export const classes = locator =>
  locator.evaluateAll(els => els.map(e => [...e.classList].sort().join(' ')));
