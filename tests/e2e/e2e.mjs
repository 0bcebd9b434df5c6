// What every scenario shares: a world of its own in the run's prefix, installer runs that each
// get a fresh page of the browser, and the page's screens as a person sees them.
import { test as base, expect } from '@playwright/test';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { startInstaller, World } from './driver.mjs';

export { expect };

export const test = base.extend({
  world: async ({}, use, info) => {
    const name = info.titlePath.at(-1).replace(/[^A-Za-z0-9]+/g, '-').slice(0, 32) + '-' + info.testId.slice(-8);
    await use(new World(name, process.env.LV_E2E_SETUP));
  },
  // start(exe?) starts one installer run on a new page; every run ends with the test.
  start: async ({ context, world }, use, info) => {
    const runs = [], log = [];
    await use(async (exe) => {
      const page = await context.newPage();
      const run = await startInstaller(world, page, { exe, log: m => log.push(`${new Date().toISOString()} ${m}`) });
      runs.push(run);
      return run;
    });
    for (const r of runs) await r.dispose();
    if (info.status !== info.expectedStatus) {
      const detail = runs.map((r, i) => `run ${i + 1}: ${r.problem ? r.problem.message : 'no driver problem'}\n` +
        `host calls: ${r.calls.map(c => c.verb).join(' ')}\nscripts that failed in the page: ` +
        JSON.stringify(r.pageErrors.slice(0, 5)) + `\nstderr:\n${r.stderr}`).join('\n\n');
      await info.attach('driver', { body: log.join('\n') + '\n\n' + detail, contentType: 'text/plain' });
      console.log(log.join('\n') + '\n' + detail);
    }
  },
});

export const screen = page => page.locator('.page.on');
export const onScreen = (page, n) => expect(screen(page)).toHaveAttribute('data-p', String(n));
export const button = (page, name) => screen(page).getByRole('button', { name, exact: true });

// Through welcome and terms to the locations screen, as a person clicks.
export async function toLocations(page) {
  await onScreen(page, 0);
  await button(page, 'Commencer →').click();
  await onScreen(page, 1);
  await page.locator('#accept').click();
  await button(page, 'J\'accepte →').click();
  await onScreen(page, 2);
}

// From the locations screen through the options to a finished run with the given choices
// turned off; resolves on the finish screen.
export async function installFromLocations(page, { off = [] } = {}) {
  await button(page, 'Suivant →').click();
  await onScreen(page, 3);
  for (const k of off) await page.locator(`[data-opt="${k}"]`).click();
  await page.locator('#b-install').click();
  await onScreen(page, 4);
}

// The whole wizard with its proposals, then the finish screen and "Fermer": one installation.
export async function installDefaults(start, { off = ['launch'] } = {}) {
  const run = await start();
  const { page } = run;
  await toLocations(page);
  await installFromLocations(page, { off });
  await onScreen(page, 5);
  await page.locator('#b-close2').click();
  expect(await run.ended()).toBe(0);
  return run;
}

export const read = (world, winPath) => readFileSync(world.unix(winPath), 'utf8');
export const exists = (world, winPath) => existsSync(world.unix(winPath));
// The text of a record folder that several processes write at once (tests/stub/record.h): its
// finished records, joined in order; empty when there is none.
export const records = (world, winPath) => {
  const dir = world.unix(winPath);
  if (!existsSync(dir)) return '';
  return readdirSync(dir).filter(n => /^\d+$/.test(n)).sort().map(n => readFileSync(join(dir, n), 'utf8')).join('');
};
