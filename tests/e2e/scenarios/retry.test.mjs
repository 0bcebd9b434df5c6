// A target held open by another program: the run fails with the in-use message, and once that
// program has ended "Réessayer" completes it.
import { spawn } from 'node:child_process';
import { copyFileSync, existsSync, rmSync } from 'node:fs';
import { test, expect, onScreen, toLocations, installFromLocations, installDefaults, read } from '../e2e.mjs';
import { wine } from '../driver.mjs';

test('a file in use: the in-use message, then "Réessayer" after the program ended', async ({ start, world }) => {
  await installDefaults(start);
  const target = `${world.installDir}\\Lumavera\\server.js`;
  const shipped = read(world, target);
  // A program from outside the program folder (so that stopping the product's own programs
  // leaves it alone) holds the file with no sharing; it makes the file anew, so once the file
  // exists it is held.
  const holder = `${world.root}\\holder.exe`;
  copyFileSync(world.unix(`${world.installDir}\\Lumavera.exe`), world.unix(holder));
  rmSync(world.unix(target));
  const hold = spawn('wine', [holder, 'hold', target, '600'], { env: wine.env(), stdio: 'ignore' });
  const held = new Promise(resolve => hold.on('exit', resolve));
  try {
    await expect.poll(() => existsSync(world.unix(target)), { timeout: 60_000 }).toBe(true);

    const run = await start();
    const { page } = run;
    await toLocations(page);
    await installFromLocations(page, { off: ['launch'] });
    await expect(page.locator('#err')).toBeVisible({ timeout: 60_000 });
    await expect(page.locator('#err')).toHaveText('Le fichier server.js est utilisé par un autre programme. Ferme Lumavera et réessaie.');
    await expect(page.locator('#i-title')).toHaveText('L\'installation n\'a pas pu se terminer');
    await expect(page.locator('#b-retry')).toBeVisible();
    expect(read(world, target)).toBe('');  // the held file keeps its content

    hold.kill();
    await held;
    await page.locator('#b-retry').click();
    await expect(page.locator('#err')).toBeHidden();
    await onScreen(page, 5);
    expect(read(world, target)).toBe(shipped);
    await page.locator('#b-close2').click();
    expect(await run.ended()).toBe(0);
  } finally {
    hold.kill();
  }
});
