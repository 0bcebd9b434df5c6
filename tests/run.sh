#!/usr/bin/env bash
# Runs every test: native under sanitizers, then everything Windows under Wine (one prefix,
# one X server for the whole run), the executable checks and the browser tests.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
status=0

echo "== native tests"
ctest --test-dir build/native --output-on-failure -j2 || status=1

echo "== Windows tests under Wine"
. tests/xvfb.sh
startXvfb || exit 1
export WINEPREFIX=$top/build/wineprefix
trap 'WINEPREFIX=$WINEPREFIX wineserver -k >/dev/null 2>&1; kill $xvfb 2>/dev/null' EXIT
tests/wine/prefix.sh "$WINEPREFIX"
# One server for the whole run: left to itself it ends a few seconds after its last program,
# and a program started just then fails at once ("recvmsg: Connection reset by peer").
wineserver -p
# The prefix's services start with the first program and live as long as the server; started
# by a test that reads a program's output, they would hold its pipe open for good.
wine cmd /c exit </dev/null >/dev/null 2>&1
ctest --test-dir build/windows --output-on-failure --timeout 900 || status=1
exit $status
