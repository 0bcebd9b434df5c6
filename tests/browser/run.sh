#!/usr/bin/env bash
# The installer page in headless Chromium (Debian's), driven by Playwright.
#   run.sh packages          installs the test packages (when missing or stale), nothing else
#   run.sh test [ARGS...]    the browser tests (ARGS go to Playwright, e.g. --shard=2/8)
#   run.sh screenshots DIR   the six screens, both dialogs and a focused control at 940 × 610, as PNG files in DIR,
#                            then the page at 150 % text size and in a light and a dark contrast theme
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$(realpath -m -- "${2:-$here/../../build/screenshots}")
cd "$here"
# Playwright's own browser downloads are never wanted: the tests use the system's Chromium.
export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1
# Installed afresh when missing or older than the lock file.
[ node_modules/.package-lock.json -nt package-lock.json ] || npm ci --no-audit --no-fund --loglevel=error
export LV_CHROMIUM=${LV_CHROMIUM:-$(command -v chromium)}
case ${1:-test} in
  packages) ;;
  # The window tests need a real browser window: an X server of their own.
  test) . ../xvfb.sh; startXvfb; trap 'kill $xvfb' EXIT; node_modules/.bin/playwright test "${@:2}" ;;
  screenshots) exec node screenshots.mjs "$out" ;;
  *) echo "usage: $0 packages | test [ARGS...] | screenshots DIR" >&2; exit 2 ;;
esac
