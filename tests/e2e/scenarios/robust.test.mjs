// Neither side waits for a partner that is gone: the stand-in ends the installer with a clear
// line, and the driver fails the run at once.
import { spawn } from 'node:child_process';
import { createServer } from 'node:net';
import { test, expect, onScreen } from '../e2e.mjs';
import { wine } from '../driver.mjs';

// A dropped connection reaches the stand-in as an end, or as a reset when some of its lines
// were still unread on the driver's side: both are the driver closing the connection.
for (const [how, drop] of [['', s => s.destroy()], [' with a reset', s => s.resetAndDestroy()]]) {
  test(`the installer ends with a clear line when the driver drops the connection${how}`, async ({ start }) => {
    const run = await start();
    await onScreen(run.page, 0);
    run.expectExit = true;
    drop(run.sock);
    expect(await run.ended()).toBe(3);
    expect(run.stderr).toContain('lvstandin: the test driver closed the connection');
  });
}

test('the driver fails the run when the installer goes away', async ({ start }) => {
  const run = await start();
  await onScreen(run.page, 0);
  wine.run(['taskkill', '/f', '/im', 'LumaveraSetup.exe'], { check: false });
  await expect(run.failed).rejects.toThrow(/the installer (ended unexpectedly|closed its connection)/);
  // The failure is the expected one; the process's end may still be on its way (ended() would
  // give that failure again while the process has not been seen to end).
  await run.exited;
});

test('the installer ends with a clear line when no driver listens', async ({ world }) => {
  // A port that was just free: nobody listens there.
  const server = createServer();
  await new Promise(resolve => server.listen(0, '127.0.0.1', resolve));
  const port = server.address().port;
  await new Promise(resolve => server.close(resolve));
  const bat = world.launcher(world.setup, 'alone');
  const proc = spawn('wine', ['cmd', '/c', bat], { env: { ...wine.env(), LV_STANDIN_BROWSER: String(port) } });
  let err = '';
  proc.stderr.on('data', d => { err += d; });
  const code = await new Promise(resolve => proc.on('exit', resolve));
  expect(code).toBe(3);
  expect(err).toContain(`lvstandin: cannot reach the test driver at 127.0.0.1:${port}`);
});
