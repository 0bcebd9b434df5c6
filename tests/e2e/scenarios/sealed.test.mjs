// Nothing but the installer's page in its web view: what would take the real page elsewhere, or
// open a window beside it, is put to the host as the runtime does, and refused there.
import { test, expect, onScreen } from '../e2e.mjs';

test('a navigation of the page and a window it opens are refused by the host; the page stays', async ({ start }) => {
  const run = await start();
  const { page } = run;
  await onScreen(page, 0);

  await page.evaluate(() => { location.href = 'https://example.com/elsewhere'; });
  await run.until(() => run.refused.length === 1, 'the host\'s answer to the navigation');
  expect(run.refused[0]).toEqual({ kind: 'navigation', uri: 'https://example.com/elsewhere', answer: 'cancelled' });

  const popup = page.waitForEvent('popup');
  await page.evaluate(() => { window.open('https://example.com/window'); });
  const opened = await popup;
  await run.until(() => run.refused.length === 2, 'the host\'s answer to the window');
  expect(run.refused[1]).toMatchObject({ kind: 'newwindow', answer: 'handled' });
  await expect.poll(() => opened.isClosed()).toBe(true);

  // Still the page, still working.
  await expect(page).toHaveURL('https://setup.invalid/');
  await onScreen(page, 0);
  await page.getByRole('button', { name: 'Commencer →', exact: true }).click();
  await onScreen(page, 1);
  run.closeWindow();
  expect(await run.ended()).toBe(0);
});
