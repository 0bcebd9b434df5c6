#!/usr/bin/env bash
# The installer page in headless Chromium (Debian's), driven by Playwright.
#   run.sh test              the browser tests
#   run.sh screenshots DIR   the six screens, both dialogs and a focused control at 940 × 610, as PNG files in DIR,
#                            then the page at 150 % text size and in a light and a dark contrast theme
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$(realpath -m "${2:-$here/../../build/screenshots}")
cd "$here"
# Playwright's own browser downloads are never wanted: the tests use the system's Chromium.
export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1
# Installed afresh when missing or older than the lock file.
[ node_modules/.package-lock.json -nt package-lock.json ] || npm ci --no-audit --no-fund --loglevel=error
export LV_CHROMIUM=${LV_CHROMIUM:-$(command -v chromium)}
case ${1:-test} in
  # The window tests need a real browser window: an X server of their own.
  # As many browsers at once as there are cores and two more: the tests wait on the page's own
  # animations much of the time. Playwright hands each free one the next test.
  test) . ../xvfb.sh; startXvfb; trap 'kill $xvfb' EXIT
        node_modules/.bin/playwright test --workers="${LV_BROWSER_WORKERS:-$(($(nproc) + 2))}" ;;
  screenshots) exec node screenshots.mjs "$out" ;;
  *) echo "usage: $0 test | screenshots DIR" >&2; exit 2 ;;
esac
