// Neither side waits for a partner that is gone: the stand-in ends the installer with a clear
// line, and the driver fails the run at once.
import { test, expect, onScreen } from '../e2e.mjs';
import { wine } from '../driver.mjs';

test('the installer ends with a clear line when the driver drops the connection', async ({ start }) => {
  const run = await start();
  await onScreen(run.page, 0);
  run.expectExit = true;
  run.sock.destroy();
  expect(await run.ended()).toBe(3);
  expect(run.stderr).toContain('lvstandin: the test driver closed the connection');
});

test('the driver fails the run when the installer goes away', async ({ start }) => {
  const run = await start();
  await onScreen(run.page, 0);
  wine.run(['taskkill', '/f', '/im', 'LumaveraSetup.exe'], { check: false });
  await expect(run.failed).rejects.toThrow(/the installer (ended unexpectedly|closed its connection)/);
  await run.ended();
});
