// A first installation as a person makes it, checked on disk and in the registry.
import { test, expect, onScreen, button, toLocations, read, exists, records } from '../e2e.mjs';
import { registry, UNINSTALL_KEY, RUN_KEY } from '../driver.mjs';

test('first install: the wizard, a new folder from the folder browser, the run, "Ouvrir Lumavera"', async ({ start, world }) => {
  const run = await start();
  const { page } = run;
  await expect(page.locator('body')).toHaveClass(/\bin\b/);  // the window faded in and showed the page
  await expect(page.locator('#mode')).toHaveText('Installation');
  await expect(page.locator('#sizeinfo')).toHaveText(/^Version 3\.1 · \d+ Mo$/);

  await onScreen(page, 0);
  await button(page, 'Commencer →').click();
  await onScreen(page, 1);
  await expect(page.locator('#b-accept')).toBeDisabled();
  await page.locator('#accept').click();
  await expect(page.locator('#b-accept')).toBeEnabled();
  await button(page, 'J\'accepte →').click();
  await onScreen(page, 2);
  await expect(page.locator('#p-inst')).toHaveText(world.installDir);
  await expect(page.locator('#p-media')).toHaveText(world.mediaDir);
  await expect(page.locator('#s-free')).toHaveText(/ (Mo|Go)$/);

  // The default program folder does not exist yet: the browser opens on Wine's drives.
  await page.locator('[data-pick="inst"]').click();
  const fb = page.locator('#fb');
  await expect(fb).toHaveClass(/\bon\b/);
  await expect(page.locator('#fb-cur')).toHaveText('Ordinateur');
  const rows = page.locator('#fb-list .row');
  await expect(rows.filter({ hasText: /^C:\\/ })).toHaveCount(1);
  await expect(rows.filter({ hasText: /^Z:\\/ })).toHaveCount(1);
  await expect(page.locator('#fb-ok')).toBeDisabled();
  await rows.filter({ hasText: 'Mon dossier personnel' }).click();
  await expect(page.locator('#fb-cur')).toHaveText(world.home);
  await expect(rows.filter({ hasText: 'Downloads' })).toHaveCount(1);
  await page.locator('#fb-new').click();
  await expect(page.locator('#ask')).toHaveClass(/\bon\b/);
  await expect(page.locator('#ask-t')).toHaveText('Nouveau dossier');
  await page.locator('#ask-in').fill('Mes programmes');
  await page.locator('#ask-yes').click();
  const chosen = `${world.home}\\Mes programmes`;
  await expect(page.locator('#fb-cur')).toHaveText(chosen);
  expect(exists(world, chosen)).toBe(true);
  await page.locator('#fb-ok').click();
  await expect(fb).not.toHaveClass(/\bon\b/);
  const dir = `${chosen}\\Lumavera`;
  await expect(page.locator('#p-inst')).toHaveText(dir);

  await button(page, 'Suivant →').click();
  await onScreen(page, 3);
  for (const k of ['desktop', 'autostart', 'firewall', 'launch'])
    await expect(page.locator(`[data-opt="${k}"]`)).toHaveClass(/\bon\b/);

  // Every label and log-row change of the run, as the page shows them.
  await page.evaluate(() => {
    window.__seen = { labels: [], active: [], pct: [] };
    const label = document.getElementById('plabel'), log = document.getElementById('log');
    const pnum = document.getElementById('pnum');
    new MutationObserver(() => {
      const t = label.textContent, p = pnum.textContent;
      if (window.__seen.labels.at(-1) !== t) window.__seen.labels.push(t);
      if (window.__seen.pct.at(-1) !== p) window.__seen.pct.push(p);
      const on = log.querySelector('.on');
      const k = on ? on.dataset.l : '';
      if (k && window.__seen.active.at(-1) !== k) window.__seen.active.push(k);
    }).observe(document.getElementById('pages'), { subtree: true, childList: true, characterData: true, attributes: true });
  });
  await page.locator('#b-install').click();
  await onScreen(page, 4);
  await expect(page.locator('#i-title')).toHaveText('Installation en cours…');
  await onScreen(page, 5);
  await expect(page.locator('#d-title')).toHaveText('Lumavera est installé.');
  const seen = await page.evaluate(() => window.__seen);
  expect(seen.active).toEqual(['stop', 'files', 'config', 'links', 'fw']);
  for (const l of ['Préparation du dossier…', 'Copie des fichiers…', 'Réglages de base…', 'Raccourcis…',
                   'Autorisation des appareils du Wi-Fi…', 'Terminé'])
    expect(seen.labels).toContain(l);
  // The fixed reports; the copy's own come at most every 80 ms, so a small payload may bring none.
  expect(seen.pct.filter(p => ['0 %', '1 %', '4 %', '86 %', '90 %', '95 %', '100 %'].includes(p)))
    .toEqual(['0 %', '1 %', '4 %', '86 %', '90 %', '95 %', '100 %']);
  expect(seen.pct.map(p => parseInt(p))).toEqual([...seen.pct.map(p => parseInt(p))].sort((a, b) => a - b));
  await expect(page.locator('#log [data-l]')).toHaveClass(Array(5).fill(/\bok\b/));
  await expect(page.locator('#pnum')).toHaveText('100 %');

  // On disk and in the registry.
  const exe = `${dir}\\Lumavera.exe`;
  for (const f of ['Lumavera.exe', 'Désinstaller Lumavera.exe', 'Lumavera\\server.js', 'Lumavera\\runtime\\win32-x64\\node.exe'])
    expect(exists(world, `${dir}\\${f}`), f).toBe(true);
  expect(exists(world, `${dir}\\Lumavera\\data`)).toBe(true);
  for (const f of ['Films', 'Series']) expect(exists(world, `${world.mediaDir}\\${f}`), f).toBe(true);
  expect(read(world, `${dir}\\Lumavera\\config.json`)).toBe(
    `{\n "autoSync": true,\n "hostname": "lumavera",\n "installed": true,\n "mediaRoot": ${JSON.stringify(world.mediaDir)}\n}`);
  const entry = registry.read(UNINSTALL_KEY);
  expect(entry).toMatchObject({
    DisplayName: 'Lumavera', DisplayVersion: '3.1', Publisher: 'Orvandel', InstallLocation: dir,
    DisplayIcon: `${exe},0`, UninstallString: `"${dir}\\Désinstaller Lumavera.exe"`, NoModify: 1, NoRepair: 1,
  });
  expect(entry.InstallDate).toMatch(/^\d{8}$/);
  expect(entry.EstimatedSize).toBeGreaterThan(0);
  expect(registry.read(RUN_KEY)?.Lumavera).toBe(`"${exe}"`);

  // "Ouvrir Lumavera à la fin" already started the product once; the button starts it again,
  // then the page fades and the installer ends.
  const trace = () => records(world, `${exe}.trace`).split('\n').filter(Boolean);
  await expect.poll(trace).toHaveLength(1);
  expect(trace()[0].split('\t')[1]).toContain('Lumavera.exe');
  await page.locator('#b-open').click();
  await expect(page.locator('body')).toHaveClass(/\bout\b/);
  expect(await run.ended()).toBe(0);
  await expect.poll(trace).toHaveLength(2);  // the product is a process of its own
});
