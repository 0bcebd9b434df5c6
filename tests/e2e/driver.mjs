// The test driver's side of the stand-in runtime's browser mode (tests/standin/webview/browser.cpp):
// it starts the real installer under Wine, takes its loopback connection, and plays a real
// Chromium page for it. What the host asks of its web view (start-up scripts, the page text,
// each script to evaluate) happens in the page, in order; what the page posts with
// window.chrome.webview.postMessage goes back to the host as a web message.
//
// Framing, both ways: one JSON object per line, UTF-8, member "t" naming the kind (the list is
// at the top of browser.cpp). The driver pings every PING_MS; the stand-in ends the installer
// when the driver is gone or silent, and the driver fails the run when the installer exits
// before it is expected to or stops answering.
import { spawn, spawnSync } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { createServer } from 'node:net';
import { copyFileSync, existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';

export const PAGE_URL = 'https://setup.invalid/';
const PING_MS = 2_000;
const SILENCE_MS = 30_000;
const CONNECT_MS = 90_000;  // a cold Wine prefix takes a while to start its first program
const EXIT_GRACE_MS = 20_000;

// Wine's side of the test run: the shared prefix that tests/run.sh made (or try.sh).
export const wine = {
  prefix: process.env.WINEPREFIX,
  env() {
    if (!this.prefix) throw new Error('WINEPREFIX is not set: run the end-to-end tests through tests/run.sh');
    return { ...process.env, WINEARCH: 'win64', WINEDEBUG: process.env.WINEDEBUG || '-all' };
  },
  // C:\a\b for drive_c/a/b of the prefix.
  unix(winPath) {
    const m = /^([A-Za-z]):\\(.*)$/.exec(winPath);
    if (!m || m[1].toUpperCase() !== 'C') throw new Error(`not a path on C: ${winPath}`);
    return join(this.prefix, 'drive_c', ...m[2].split('\\').filter(Boolean));
  },
  run(args, { check = true } = {}) {
    const r = spawnSync('wine', args, { env: this.env(), encoding: 'utf8', timeout: 120_000 });
    if (check && r.status !== 0) throw new Error(`wine ${args.join(' ')}: exit ${r.status}\n${r.stderr}`);
    return r;
  },
};

// The Windows registry of the prefix, current user, through Wine's reg.exe.
export const registry = {
  // The values of a key as { name: data } (REG_DWORD as numbers), or null when it is missing.
  // Through an export, which is UTF-16 where reg query would print in the console's code page.
  read(key) {
    const file = `C:\\lvreg-${process.pid}.reg`;
    const r = wine.run(['reg', 'export', key, file, '/y'], { check: false });
    if (r.status !== 0) return null;
    const text = readFileSync(wine.unix(file)).toString('utf16le').replace(/^\uFEFF/, '');
    rmSync(wine.unix(file), { force: true });
    const values = {};
    const str = '"((?:[^"\\\\]|\\\\.)*)"';
    const unq = t => t.replace(/\\(.)/g, '$1');
    for (const line of text.split(/\r?\n/)) {
      if (line.startsWith('[') && values.__seen) break;  // a subkey: only this key's values
      if (line.startsWith('[')) { values.__seen = true; continue; }
      let m = new RegExp(`^(?:${str}|@)=${str}$`).exec(line);
      if (m) { values[m[1] === undefined ? '' : unq(m[1])] = unq(m[2]); continue; }
      m = new RegExp(`^(?:${str}|@)=dword:([0-9a-f]{8})$`).exec(line);
      if (m) values[m[1] === undefined ? '' : unq(m[1])] = parseInt(m[2], 16);
    }
    delete values.__seen;
    return values;
  },
  remove(key, value) {
    wine.run(['reg', 'delete', key, ...(value ? ['/v', value] : []), '/f'], { check: false });
  },
};

export const UNINSTALL_KEY = 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Lumavera';
export const RUN_KEY = 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run';
const STANDIN_VERSION = '120.0.2210.91';
const STABLE = '{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}';

// Puts the stand-in runtime where the host looks for an installed Evergreen runtime.
export function installStandin(dll) {
  const folder = `C:\\lvstandin-e2e\\${STANDIN_VERSION}`;
  const dir = wine.unix(folder + '\\EBWebView\\x64');
  mkdirSync(dir, { recursive: true });
  copyFileSync(dll, join(dir, 'EmbeddedBrowserWebView.dll'));
  wine.run(['reg', 'add', `HKCU\\Software\\Microsoft\\EdgeUpdate\\ClientState\\${STABLE}`,
    '/v', 'EBWebView', '/t', 'REG_SZ', '/d', folder, '/f']);
}

// Answers the message boxes of a program as a person does at the keyboard, one key per box in
// the order they come (Return for the default button), every box titled title. Boxes are
// found on the X display that Wine draws on; each key is pressed once, when Wine has made the
// box its foreground window (before that, a key can go to the window the box came from).
export async function answerBoxes(title, keys, { timeout = 60_000 } = {}) {
  const x = args => spawnSync('xdotool', args, { encoding: 'utf8', env: process.env, timeout: 10_000 });
  const find = () => x(['search', '--onlyvisible', '--name', `^${title}$`]).stdout.split('\n').filter(Boolean);
  const until = async (cond, what) => {
    const end = Date.now() + timeout;
    while (!cond()) {
      if (Date.now() > end) throw new Error(`waited ${timeout / 1000} s for ${what}`);
      await new Promise(r => setTimeout(r, 100));
    }
  };
  for (const [i, key] of keys.entries()) {
    let id;
    await until(() => (id = find()[0]), `message box ${i + 1} ("${title}")`);
    x(['windowfocus', '--sync', id]);
    const fg = spawnSync('wine', [process.env.LV_E2E_HOSTTOOL, 'foreground', title], { env: wine.env(), timeout: 180_000 });
    if (fg.status !== 0) throw new Error(`message box ${i + 1} never became the foreground window`);
    x(['key', '--clearmodifiers', key]);
    await until(() => !find().includes(id), `message box ${i + 1} to close after ${key}`);
  }
}

// Puts exe at Windows PowerShell's place in the prefix; the returned function puts back what
// was there.
export function replacePowerShell(exe) {
  const ps = wine.unix('C:\\windows\\system32\\WindowsPowerShell\\v1.0\\powershell.exe');
  const saved = ps + '.e2e-saved';
  const had = existsSync(ps);
  if (had) copyFileSync(ps, saved);
  else mkdirSync(dirname(ps), { recursive: true });
  copyFileSync(exe, ps);
  return () => {
    if (had) { copyFileSync(saved, ps); rmSync(saved); } else rmSync(ps, { force: true });
  };
}

// One user's world inside the shared prefix: its own home and application-data folders (unless
// ownProfile is false: then Wine's user's), a copy of the installer in its Downloads, and none
// of the installer's registry entries.
export class World {
  constructor(name, setupExe, { ownProfile = true } = {}) {
    this.ownProfile = ownProfile;
    this.root = `C:\\e2e\\${name}`;
    this.home = `${this.root}\\home`;
    this.localAppData = `${this.home}\\AppData\\Local`;
    this.setup = `${this.home}\\Downloads\\LumaveraSetup.exe`;
    this.installDir = `${this.localAppData}\\Programs\\Lumavera`;
    this.mediaDir = `${this.home}\\Videos\\Lumavera`;
    this.env = {};  // more variables for the programs started in this world
    rmSync(wine.unix(this.root), { recursive: true, force: true });
    mkdirSync(wine.unix(this.localAppData), { recursive: true });
    mkdirSync(wine.unix(`${this.home}\\Downloads`), { recursive: true });
    copyFileSync(setupExe, wine.unix(this.setup));
    registry.remove(UNINSTALL_KEY);
    registry.remove(RUN_KEY, 'Lumavera');
  }

  unix(winPath) { return wine.unix(winPath); }

  // A batch file that starts a program with this world's environment (Wine would otherwise
  // set LOCALAPPDATA and USERPROFILE from its own profile) and passes its exit code on.
  launcher(exe, name) {
    const bat = `${this.root}\\${name}.cmd`;
    const profile = this.ownProfile ? [`set "LOCALAPPDATA=${this.localAppData}"`, `set "USERPROFILE=${this.home}"`] : [];
    writeFileSync(wine.unix(bat), ['@echo off', ...profile, ...Object.entries(this.env).map(([k, v]) => `set "${k}=${v}"`), `"${exe}"`, 'exit /b %errorlevel%', ''].join('\r\n'));
    return bat;
  }
}

// Starts a Windows program of the world with the browser mode's connection and plays its web
// view in page. Resolves once the stand-in has said hello.
export async function startInstaller(world, page, { exe = world.setup, log = () => {} } = {}) {
  const inst = new Installer(page, log);
  await inst.start(world, exe);
  return inst;
}

export class Installer {
  constructor(page, log) {
    this.page = page;
    this.say = log;
    this.calls = [];       // every host operation, { verb, arg }
    this.refused = [];     // the page's navigations and windows put to the host, with its answers
    this.waiting = [];     // questions put to the host: { match, resolve }
    this.keys = [];        // the host's answers to forwarded keys
    this.stderr = '';
    this.pageErrors = [];  // scripts the host evaluated that threw in the page
    this.exit = null;      // { code } once the installer's process has ended
    this.html = '';
    this.shown = false;    // the first page has loaded in the web view
    this.chain = Promise.resolve();
    this.problem = null;   // the first reason the run went wrong, as an Error
    this.failed = new Promise((_, reject) => { this.reject = reject; });
    this.failed.catch(() => {});
  }

  fail(message) {
    if (this.problem) return;
    this.problem = new Error(message + this.tail());
    this.say('driver: ' + message);
    this.reject(this.problem);
  }

  tail() {
    const err = this.stderr.trim().split('\n').slice(-15).join('\n');
    return err ? `\n--- installer stderr (last lines):\n${err}` : '';
  }

  async start(world, exe) {
    const { page } = this;
    this.token = randomBytes(16).toString('hex');
    // The page as the installer's web view: the runtime's postMessage, then the host's own
    // start-up scripts as it adds them; the page text at a URL that only this route answers.
    await page.exposeBinding('__lvPost', (_src, text, isString) => this.send(isString ? { t: 'message', text } : { t: 'message', json: text }));
    await page.addInitScript(() => {
      window.chrome = window.chrome || {};
      const post = window.__lvPost;
      window.chrome.webview = {
        postMessage(v) { if (typeof v === 'string') post(v, true); else post(JSON.stringify(v), false); },
      };
    });
    await page.route('**/*', async route => {
      const req = route.request();
      if (req.url() === PAGE_URL) {
        return route.fulfill({ status: 200, contentType: 'text/html; charset=utf-8', body: this.html });
      }
      // The page's own document about to be replaced: the runtime asks the host first, and a
      // navigation the host cancels leaves the page where it was.
      if (req.isNavigationRequest() && req.frame() === page.mainFrame()) {
        const answer = await this.ask({ t: 'navigation', uri: req.url(), user: false },
          c => (c.verb === 'cancelled' || c.verb === 'loaded') && c.arg === req.url());
        this.refused.push({ kind: 'navigation', uri: req.url(), answer: answer.verb });
        return route.abort(answer.verb === 'cancelled' ? 'aborted' : 'failed');
      }
      return route.abort();  // nothing leaves for any address
    });
    // A window's own requests (below) leave for nowhere either.
    await page.context().route('**/*', route => route.abort());
    // A window the page opens: the runtime asks the host first, and closes at once a window the
    // host has handled without giving it a web view.
    page.on('popup', async popup => {
      const uri = popup.url() === 'about:blank' ? await popup.evaluate(() => location.href).catch(() => '') : popup.url();
      const answer = await this.ask({ t: 'newwindow', uri }, c => c.verb === 'newwindow' && c.arg.startsWith(uri + ' '));
      this.refused.push({ kind: 'newwindow', uri, answer: answer.arg.slice(uri.length + 1) });
      if (answer.arg.endsWith(' handled')) await popup.close();
    });
    page.on('pageerror', e => this.say('page error: ' + e.message));

    this.server = createServer({ noDelay: true });
    await new Promise((res, rej) => { this.server.once('error', rej); this.server.listen(0, '127.0.0.1', res); });
    const port = this.server.address().port;
    const connected = new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`the installer did not connect within ${CONNECT_MS / 1000} s` + this.tail())), CONNECT_MS);
      this.server.on('connection', sock => this.greet(sock, () => { clearTimeout(timer); resolve(); }));
      this.failed.catch(e => { clearTimeout(timer); reject(e); });
    });

    const bat = world.launcher(exe, 'run-' + exe.split('\\').pop().replace(/\W+/g, '_'));
    this.proc = spawn('wine', ['cmd', '/c', bat], {
      env: { ...wine.env(), LV_STANDIN_BROWSER: String(port), LV_STANDIN_TOKEN: this.token },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    this.proc.stdout.on('data', d => { this.stderr += d; });
    this.proc.stderr.on('data', d => { this.stderr += d; });
    this.exited = new Promise(resolve => this.proc.on('exit', (code, signal) => {
      this.exit = { code, signal };
      this.say(`installer ended: exit ${code}${signal ? ' ' + signal : ''}`);
      if (!this.expectExit) this.fail(`the installer ended unexpectedly with exit code ${code}`);
      resolve(this.exit);
    }));
    await connected;
  }

  // Takes the first connection that knows the token; anyone else is turned away.
  greet(sock, ready) {
    if (this.sock) return sock.destroy();
    let buf = '';
    const onData = chunk => {
      buf += chunk;
      const nl = buf.indexOf('\n');
      if (nl < 0) return buf.length > 4096 ? sock.destroy() : undefined;
      let hello;
      try { hello = JSON.parse(buf.slice(0, nl)); } catch { hello = null; }
      if (!hello || hello.t !== 'hello' || hello.token !== this.token || this.sock) return sock.destroy();
      sock.off('data', onData);
      this.sock = sock;
      this.say(`installer connected (process ${hello.pid})`);
      this.listen(sock, buf.slice(nl + 1));
      ready();
    };
    sock.setEncoding('utf8');
    sock.on('data', onData);
    sock.on('error', () => {});
  }

  listen(sock, rest) {
    let buf = '';
    let heard = Date.now();
    const take = chunk => {
      heard = Date.now();
      buf += chunk;
      for (let nl; (nl = buf.indexOf('\n')) >= 0;) {
        const line = buf.slice(0, nl);
        buf = buf.slice(nl + 1);
        let m;
        try { m = JSON.parse(line); } catch { return this.fail(`an unreadable line from the installer: ${line.slice(0, 200)}`); }
        this.handle(m);
      }
    };
    sock.on('data', take);
    sock.on('close', () => {
      clearInterval(this.pinger);
      if (!this.expectExit) this.fail('the installer closed its connection');
    });
    this.pinger = setInterval(() => {
      if (Date.now() - heard > SILENCE_MS) {
        this.fail(`the installer has not answered for ${SILENCE_MS / 1000} s`);
        return this.dispose();
      }
      this.send({ t: 'ping' });
    }, PING_MS);
    if (rest) take(rest);
  }

  send(m) {
    if (this.sock && !this.sock.destroyed) this.sock.write(JSON.stringify(m) + '\n');
  }

  handle(m) {
    if (m.t === 'pong') return;
    if (m.t === 'key') return this.keys.push(m);
    if (m.t !== 'call') return this.fail(`an unknown line from the installer: ${JSON.stringify(m).slice(0, 200)}`);
    if (m.verb === 'key-without-view') return this.fail(`key ${m.arg} was sent before the web view existed or after it closed`);
    this.calls.push({ verb: m.verb, arg: m.arg });
    const asked = this.waiting.findIndex(w => w.match(m));
    if (asked >= 0) return this.waiting.splice(asked, 1)[0].resolve(m);
    const { page } = this;
    // Each operation in the order the host made it, never waiting for a script's result.
    const op = {
      script: () => page.addInitScript(m.arg),
      // The host hears of the navigation's end once the page has loaded, as from the runtime.
      navigate: async () => {
        this.html = m.arg;
        await page.goto(PAGE_URL, { waitUntil: 'load' });
        this.send({ t: 'loaded' });
        this.shown = true;
      },
      eval: () => page.evaluate(s => { try { (0, eval)(s); } catch (e) { return String(e); } }, m.arg)
        .then(err => { if (err) this.pageErrors.push({ script: m.arg, err }); }),
    }[m.verb];
    if (!op) return;
    this.chain = this.chain.then(op).catch(e => {
      // Once the installer is on its way out the page may be closing too.
      if (!this.expectExit && !this.exit) this.fail(`the page could not do "${m.verb}": ${e.message}`);
    });
  }

  // Sends m to the stand-in and resolves with the first call line that match accepts.
  ask(m, match) {
    return new Promise(resolve => {
      this.waiting.push({ match, resolve });
      this.send(m);
    });
  }

  // Like a close request to the window (Alt+F4, the taskbar's "Close").
  closeWindow() { this.send({ t: 'close' }); }

  // Alt+F4 in the web view: offered to the host as a system key; unless the host swallows it,
  // the runtime hands it to the window, whose default handling asks it to close.
  async altF4() {
    const handled = await this.key(0x73, 2);
    if (!handled) this.closeWindow();
    return handled;
  }

  // A key offered to the host as the runtime offers accelerator keys; resolves with its answer.
  // As from a person, only once the page is shown: the installer has said hello before its web
  // view exists, and a key sent then has no web view to come from.
  async key(vk, kind = 0) {
    await this.until(() => this.shown, 'the page to be shown');
    const before = this.keys.length;
    this.send({ t: 'key', kind, vk });
    await this.until(() => this.keys.length > before, `the host's answer to key ${vk}`);
    return this.keys[before].handled;
  }

  // Polls cond until true, failing early when the run goes wrong.
  async until(cond, what, timeout = 30_000) {
    const end = Date.now() + timeout;
    while (!cond()) {
      if (this.problem) throw this.problem;
      if (Date.now() > end) throw new Error(`waited ${timeout / 1000} s for ${what}` + this.tail());
      await new Promise(r => setTimeout(r, 50));
    }
  }

  // The process's end, which the test now expects; resolves with its exit code.
  async ended(timeout = 60_000) {
    this.expectExit = true;
    if (this.problem && !this.exit) throw this.problem;
    let timer;
    const late = new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error(`the installer did not end within ${timeout / 1000} s` + this.tail())), timeout);
    });
    try { return (await Promise.race([this.exited, late])).code; } finally { clearTimeout(timer); }
  }

  // Ends everything this run started: the stand-in ends its process on "bye" or a lost
  // connection; a process that still lingers is killed.
  async dispose() {
    this.expectExit = true;
    clearInterval(this.pinger);
    this.send({ t: 'bye' });
    this.sock?.end();
    this.server?.close();
    if (this.proc && !this.exit) {
      const t = setTimeout(() => {
        wine.run(['taskkill', '/f', '/im', 'LumaveraSetup.exe'], { check: false });
        this.proc.kill('SIGKILL');
      }, EXIT_GRACE_MS);
      await this.exited;
      clearTimeout(t);
    }
  }
}
