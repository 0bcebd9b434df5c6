// The written uninstaller, answered as a person does, keeping the library; then a new install
// that finds the library and the media folder again.
import { spawn } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { test, expect, onScreen, toLocations, installFromLocations, installDefaults, read, exists } from '../e2e.mjs';
import { answerBoxes, registry, wine, UNINSTALL_KEY, RUN_KEY } from '../driver.mjs';

test('uninstall keeping the library, then a new install finds it and the media folder', async ({ start, world }) => {
  await installDefaults(start);
  const dir = world.installDir, product = `${dir}\\Lumavera`;
  writeFileSync(world.unix(`${product}\\data\\bibliotheque.db`), 'pochettes');
  const cfg = JSON.parse(read(world, `${product}\\config.json`));
  writeFileSync(world.unix(`${product}\\config.json`), JSON.stringify({ ...cfg, comptes: ['lou'] }));
  const film = `${world.mediaDir}\\Films\\Mon film.mkv`;
  writeFileSync(world.unix(film), 'film');

  const uninstaller = `${dir}\\Désinstaller Lumavera.exe`;
  const un = spawn('wine', [uninstaller], { env: { ...wine.env(), LANG: 'C.UTF-8' }, stdio: 'ignore' });
  const code = new Promise(resolve => un.on('exit', resolve));
  try {
    // "Désinstaller Lumavera… ?" Yes; "Garder la bibliothèque… ?" Yes; the done message: OK.
    await answerBoxes('Lumavera', ['Return', 'Return', 'Return']);
    expect(await code).toBe(0);
  } finally {
    un.kill();
  }
  expect(registry.read(UNINSTALL_KEY)).toBeNull();
  expect(registry.read(RUN_KEY)?.Lumavera).toBeUndefined();
  for (const f of [`${dir}\\Lumavera.exe`, `${product}\\server.js`, `${product}\\runtime`])
    expect(exists(world, f), f).toBe(false);
  expect(read(world, `${product}\\data\\bibliotheque.db`)).toBe('pochettes');
  expect(exists(world, `${product}\\config.json`)).toBe(true);
  expect(read(world, film)).toBe('film');
  // The clean-up command that outlives the uninstaller removes its file.
  await expect.poll(() => exists(world, uninstaller), { timeout: 60_000 }).toBe(false);

  const run = await start();
  const { page } = run;
  await expect(page.locator('#mode')).toHaveText('Installation');
  await toLocations(page);
  await expect(page.locator('#p-inst')).toHaveText(dir);
  await expect(page.locator('#p-media')).toHaveText(world.mediaDir);
  await installFromLocations(page, { off: ['launch'] });
  await onScreen(page, 5);
  await page.locator('#b-close2').click();
  expect(await run.ended()).toBe(0);
  expect(read(world, `${product}\\data\\bibliotheque.db`)).toBe('pochettes');
  expect(JSON.parse(read(world, `${product}\\config.json`))).toEqual({ ...cfg, comptes: ['lou'], installed: true, mediaRoot: world.mediaDir });
  expect(read(world, film)).toBe('film');
  expect(exists(world, `${product}\\server.js`)).toBe(true);
});
