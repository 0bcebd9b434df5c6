import { defineConfig } from '@playwright/test';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export default defineConfig({
  testDir: '.',
  testMatch: '*.test.mjs',
  fullyParallel: true,
  workers: 2,
  retries: 0,
  timeout: 60_000,
  expect: { timeout: 10_000 },
  reporter: [['list']],
  outputDir: process.env.LV_BROWSER_OUT || join(tmpdir(), 'lumavera-browser-tests'),
  use: {
    browserName: 'chromium',
    viewport: { width: 940, height: 610 },
    locale: 'fr-CA',
    serviceWorkers: 'block',
    launchOptions: {
      executablePath: process.env.LV_CHROMIUM || '/usr/bin/chromium',
      args: ['--disable-gpu', '--no-first-run', '--disable-background-networking',
             '--disable-component-update', '--disable-sync'],
    },
  },
});
