// `make try`: the real installer under Wine with its page in a Chromium window, for a person to
// click through; then what it installed. Without a display, the page runs headless and the
// wizard is clicked through with its proposals.
//   node try.mjs SETUP_EXE STANDIN_DLL      (WINEPREFIX: a throwaway prefix, made by try.sh)
import { chromium } from '@playwright/test';
import { readdirSync, statSync, readFileSync, existsSync, mkdtempSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { installStandin, registry, startInstaller, World, UNINSTALL_KEY, RUN_KEY } from './driver.mjs';

const [setupExe, standin] = process.argv.slice(2);
const visible = Boolean(process.env.DISPLAY) && !process.env.LV_TRY_HEADLESS;
installStandin(standin);
const world = new World('try', setupExe, { ownProfile: false });
// The installer's window is 940 × 610 and the page is French: no translation offered, no
// infobar about the flags (--test-type), and for a person an app window with nothing around
// the page, sized so that the page gets exactly the installer's 940 × 610 CSS pixels.
const WIDTH = 940, HEIGHT = 610;
const launch = {
  executablePath: process.env.LV_CHROMIUM || '/usr/bin/chromium',
  headless: !visible,
  args: ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update',
         '--disable-sync', '--disable-features=Translate', '--lang=fr-CA', '--test-type'],
};
let context, profile, headless;
if (visible) {
  profile = mkdtempSync(join(tmpdir(), 'lumavera-try-'));
  // The feature switch alone no longer silences the translation bubble: the profile says so too,
  // and takes French as a language the person reads.
  mkdirSync(join(profile, 'Default'));
  writeFileSync(join(profile, 'Default', 'Preferences'), JSON.stringify({
    translate: { enabled: false }, intl: { accept_languages: 'fr-CA,fr' },
  }));
  context = await chromium.launchPersistentContext(profile, {
    ...launch, viewport: null, locale: 'fr-CA',
    args: [...launch.args, '--app=data:text/html,', '--window-position=0,0', `--window-size=${WIDTH},${HEIGHT}`],
  });
} else {
  headless = await chromium.launch(launch);
  context = await headless.newContext({ viewport: { width: WIDTH, height: HEIGHT }, locale: 'fr-CA' });
}
const browser = {
  async close() {
    await (headless || context).close();
    if (profile) rmSync(profile, { recursive: true, force: true });
  },
};
const page = context.pages()[0] || await context.newPage();
if (visible) {
  // The window's own edges and caption, if any, come on top of the page's size.
  const cdp = await context.newCDPSession(page);
  const { windowId, bounds } = await cdp.send('Browser.getWindowForTarget');
  const [w, h] = await page.evaluate(() => [innerWidth, innerHeight]);
  await cdp.send('Browser.setWindowBounds', { windowId, bounds: { width: bounds.width + WIDTH - w, height: bounds.height + HEIGHT - h } });
  await page.waitForFunction(([w, h]) => innerWidth === w && innerHeight === h, [WIDTH, HEIGHT], { timeout: 10_000 })
    .catch(async () => console.log(`The window gives the page ${await page.evaluate(() => innerWidth + ' × ' + innerHeight)} CSS pixels, not ${WIDTH} × ${HEIGHT}.`));
  await cdp.detach();
}
let run;
try {
  run = await startInstaller(world, page, { log: m => console.log('  ' + m) });
} catch (e) {
  console.error(`\nThe installer could not be started with its page: ${e.message}`);
  await browser.close();
  process.exit(1);
}
// Closing the browser window ends the installer too.
page.on('close', () => run.dispose());
if (visible) {
  // The installer's own window holds the web view's place; the page belongs in front of it.
  page.locator('body.in').waitFor({ timeout: 120_000 }).then(() => page.bringToFront()).catch(() => {});
}
console.log(visible
  ? 'The installer is in the Chromium window: click through it. Closing it ends the installer.'
  : 'No display: the wizard is clicked through with its proposals.');

if (!visible) {
  const screen = page.locator('.page.on');
  const click = async name => screen.getByRole('button', { name, exact: true }).click();
  await click('Commencer →');
  await page.locator('#accept').click();
  await click('J\'accepte →');
  await click('Suivant →');
  await page.locator('[data-opt="launch"]').click();
  await page.locator('#b-install').click();
  await page.locator('.page.on[data-p="5"]').waitFor({ timeout: 120_000 });
  await page.locator('#b-close2').click();
}
run.expectExit = true;
const code = await run.exited.then(e => e.code);
await browser.close();

console.log(`\nThe installer ended with exit code ${code}.`);
const tree = (dir, indent = '  ', depth = 0) => {
  for (const name of readdirSync(dir).sort()) {
    const p = join(dir, name), s = statSync(p);
    console.log(`${indent}${name}${s.isDirectory() ? '\\' : `  (${s.size} octets)`}`);
    if (s.isDirectory() && depth < 2) tree(p, indent + '  ', depth + 1);
  }
};
const entry = registry.read(UNINSTALL_KEY);
const installDir = entry?.InstallLocation;
if (installDir && existsSync(world.unix(installDir))) {
  console.log(`\nProgram folder ${installDir}:`);
  tree(world.unix(installDir));
  const cfg = world.unix(`${installDir}\\Lumavera\\config.json`);
  if (existsSync(cfg)) console.log(`\nLumavera\\config.json:\n${readFileSync(cfg, 'utf8')}`);
} else {
  console.log('\nNothing was installed.');
}
console.log(`\nUninstall entry ${UNINSTALL_KEY}:`, entry);
console.log(`Autostart ${RUN_KEY} Lumavera:`, registry.read(RUN_KEY)?.Lumavera ?? '(none)');
console.log(`\nEverything is in the throwaway Wine prefix ${process.env.WINEPREFIX} (drive C: is drive_c).`);
