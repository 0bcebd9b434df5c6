// The end-to-end scenarios: one at a time (they share the run's Wine prefix and its registry),
// each against the real installer with its page in Debian's Chromium.
import { defineConfig } from '@playwright/test';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export default defineConfig({
  testDir: './scenarios',
  testMatch: '*.test.mjs',
  workers: 1,
  fullyParallel: false,
  // Never a retry: a scenario that passes only the second time shows a race to be found.
  retries: 0,
  timeout: 180_000,
  expect: { timeout: 30_000 },
  reporter: [['list']],
  globalSetup: './setup.mjs',
  outputDir: process.env.LV_E2E_OUT || join(tmpdir(), 'lumavera-e2e'),
  use: {
    browserName: 'chromium',
    viewport: { width: 940, height: 610 },
    locale: 'fr-CA',
    serviceWorkers: 'block',
    actionTimeout: 30_000,
    launchOptions: {
      executablePath: process.env.LV_CHROMIUM || '/usr/bin/chromium',
      args: ['--disable-gpu', '--no-first-run', '--disable-background-networking',
             '--disable-component-update', '--disable-sync'],
    },
  },
});
