#!/usr/bin/env bash
# The end-to-end scenarios: the built installer under Wine, its page in Debian's Chromium.
# Usage: run.sh SETUP_EXE STANDIN_DLL GATE_EXE HOSTTOOL_EXE [playwright test arguments...]
#   GATE_EXE: tests/e2e/gate.c built (a PowerShell stand-in that can hold a run)
#   HOSTTOOL_EXE: tests/host/hosttool.cpp built (tells when a message box takes keys)
# Needs WINEPREFIX and DISPLAY (tests/run.sh sets both).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
export LV_E2E_SETUP=$(realpath "$1") LV_E2E_STANDIN=$(realpath "$2") LV_E2E_GATE_EXE=$(realpath "$3")
export LV_E2E_HOSTTOOL=$(realpath "$4")
shift 4
cd "$here"
# Playwright's own browser downloads are never wanted: the tests use the system's Chromium.
export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1
# Installed afresh when missing or older than the lock file.
[ node_modules/.package-lock.json -nt package-lock.json ] || npm ci --no-audit --no-fund --loglevel=error
export LV_CHROMIUM=${LV_CHROMIUM:-$(command -v chromium)}
exec node_modules/.bin/playwright test "$@"
