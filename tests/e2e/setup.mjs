// Once per run: the stand-in runtime goes where the installer looks for WebView2.
import { existsSync } from 'node:fs';
import { installStandin, wine } from './driver.mjs';

export default function setup() {
  for (const v of ['LV_E2E_SETUP', 'LV_E2E_STANDIN']) {
    if (!process.env[v] || !existsSync(process.env[v])) throw new Error(`${v} must name the built file (see tests/e2e/run.sh)`);
  }
  wine.env();
  installStandin(process.env.LV_E2E_STANDIN);
}
