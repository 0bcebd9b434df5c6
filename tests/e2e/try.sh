#!/usr/bin/env bash
# `make try`: the real installer under Wine, in a throwaway prefix (build/try/prefix, made anew
# each time), with its page in a visible Chromium window when there is a display.
# Usage: try.sh SETUP_EXE STANDIN_DLL
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
setup=$(realpath "$1") standin=$(realpath "$2")
export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1
(cd "$here" && { [ node_modules/.package-lock.json -nt package-lock.json ] || npm ci --no-audit --no-fund --loglevel=error; })
export WINEPREFIX=$top/build/try/prefix WINEARCH=win64 WINEDEBUG=-all
xvfb=
cleanup() { wineserver -k >/dev/null 2>&1 || true; [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  # Wine still wants an X server for the installer's own window; the page then runs headless.
  . "$top/tests/xvfb.sh"
  startXvfb || exit 1
  export LV_TRY_HEADLESS=1
fi
echo "Making a throwaway Wine prefix in $WINEPREFIX…"
"$top/tests/wine/prefix.sh" "$WINEPREFIX"
export LV_CHROMIUM=${LV_CHROMIUM:-$(command -v chromium)}
cd "$here"
node try.mjs "$setup" "$standin"
