// A second run over an installation: found, updated in place, configuration kept.
import { writeFileSync } from 'node:fs';
import { test, expect, onScreen, toLocations, installFromLocations, installDefaults, read, exists } from '../e2e.mjs';
import { registry, UNINSTALL_KEY } from '../driver.mjs';

test('update: the installation is found, its configuration kept and its files replaced', async ({ start, world }) => {
  await installDefaults(start);
  const cfg = `${world.installDir}\\Lumavera\\config.json`;
  const server = `${world.installDir}\\Lumavera\\server.js`;
  const shipped = read(world, server);
  const media = `${world.home}\\Mes films`;
  writeFileSync(world.unix(cfg), JSON.stringify({ port: 8096, autoSync: false, mediaRoot: media, Theme: { nom: 'sombre' } }));
  writeFileSync(world.unix(server), '// une ancienne version\n');

  const run = await start();
  const { page } = run;
  await expect(page.locator('#mode')).toHaveText('Mise à jour — version 3.1 installée');
  await expect(page.locator('#b-install')).toHaveText('Mettre à jour');
  await toLocations(page);
  await expect(page.locator('#p-inst')).toHaveText(world.installDir);
  await expect(page.locator('#p-media')).toHaveText(media);
  await installFromLocations(page, { off: ['launch'] });
  await onScreen(page, 5);
  await expect(page.locator('#d-title')).toHaveText('Lumavera est à jour.');
  await page.locator('#b-close2').click();
  expect(await run.ended()).toBe(0);

  expect(read(world, server)).toBe(shipped);
  // The product's own members stay; no defaults come back; keys sorted at every level.
  expect(read(world, cfg)).toBe(
    `{\n "Theme": {\n  "nom": "sombre"\n },\n "autoSync": false,\n "installed": true,\n "mediaRoot": ${JSON.stringify(media)},\n "port": 8096\n}`);
  for (const f of ['Films', 'Series']) expect(exists(world, `${media}\\${f}`), f).toBe(true);
  expect(registry.read(UNINSTALL_KEY)).toMatchObject({ InstallLocation: world.installDir, DisplayVersion: '3.1' });
});
