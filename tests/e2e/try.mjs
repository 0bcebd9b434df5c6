// `make try`: the real installer under Wine with its page in a Chromium window, for a person to
// click through; then what it installed. Without a display, the page runs headless and the
// wizard is clicked through with its proposals.
//   node try.mjs SETUP_EXE STANDIN_DLL      (WINEPREFIX: a throwaway prefix, made by try.sh)
import { chromium } from '@playwright/test';
import { readdirSync, statSync, readFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { installStandin, registry, startInstaller, World, UNINSTALL_KEY, RUN_KEY } from './driver.mjs';

const [setupExe, standin] = process.argv.slice(2);
const visible = Boolean(process.env.DISPLAY) && !process.env.LV_TRY_HEADLESS;
installStandin(standin);
const world = new World('try', setupExe, { ownProfile: false });
const browser = await chromium.launch({
  executablePath: process.env.LV_CHROMIUM || '/usr/bin/chromium',
  headless: !visible,
  args: ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update',
         '--disable-sync', '--disable-features=Translate', '--lang=fr-CA', '--window-position=0,0', '--window-size=960,720'],
});
const context = await browser.newContext({ viewport: { width: 940, height: 610 }, locale: 'fr-CA' });
const page = await context.newPage();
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
