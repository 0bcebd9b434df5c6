// Closing the window: a question during a run, none on the wizard's screens or at the end.
import { writeFileSync, rmSync } from 'node:fs';
import { test, expect, onScreen, button, toLocations, installFromLocations } from '../e2e.mjs';
import { replacePowerShell } from '../driver.mjs';

test('closing during a run asks first; "Annuler" lets the run finish; the end closes at once', async ({ start, world }) => {
  // PowerShell's place is taken by a gate: the run's first PowerShell step waits while the
  // gate file exists.
  const gate = `${world.root}\\gate`;
  writeFileSync(world.unix(gate), '');
  world.env.LV_E2E_GATE = gate;
  const restore = replacePowerShell(process.env.LV_E2E_GATE_EXE);
  try {
    const run = await start();
    const { page } = run;
    expect(await run.key(0x74)).toBe(true);  // F5 never reloads the page
    await toLocations(page);
    await installFromLocations(page, { off: ['launch', 'firewall'] });
    await expect(page.locator('#plabel')).toHaveText('Préparation du dossier…');

    run.closeWindow();
    const ask = page.locator('#ask');
    await expect(ask).toHaveClass(/\bon\b/);
    await expect(page.locator('#ask-t')).toHaveText('Interrompre l\'installation ?');
    await expect(page.locator('#ask-m')).toHaveText('Lumavera ne sera pas utilisable tant que l’installation n’est pas terminée.');
    await page.locator('#ask-no').click();
    await expect(ask).not.toHaveClass(/\bon\b/);
    rmSync(world.unix(gate));
    await onScreen(page, 5);
    await expect(page.locator('body')).toHaveClass(/\bin\b/);

    run.closeWindow();  // on the finish screen: no question
    await expect(page.locator('body')).toHaveClass(/\bout\b/);
    await expect(ask).not.toHaveClass(/\bon\b/);
    expect(await run.ended()).toBe(0);
  } finally {
    rmSync(world.unix(gate), { force: true });  // a gate still waiting lets go
    restore();
  }

  // Alt+F4 on a wizard screen closes at once.
  const run = await start();
  const { page } = run;
  await onScreen(page, 0);
  await button(page, 'Commencer →').click();
  await onScreen(page, 1);
  expect(await run.altF4()).toBe(false);
  await expect(page.locator('body')).toHaveClass(/\bout\b/);
  expect(await page.locator('#ask.on').count()).toBe(0);
  expect(await run.ended()).toBe(0);
});
