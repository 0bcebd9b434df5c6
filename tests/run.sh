#!/usr/bin/env bash
# Runs every test: everything Windows under Wine (one prefix, one X server for the whole run,
# one test after the other), and beside it what needs neither: the native tests under
# sanitizers with the browser tests, and the release check's clean builds. Their output follows
# the Windows tests'.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
status=0
logs=$top/build/test-logs
mkdir -p "$logs"
display=${DISPLAY-}

. tests/xvfb.sh
startXvfb || exit 1
export WINEPREFIX=$top/build/wineprefix
aside=()
trap 'kill "${aside[@]}" 2>/dev/null; WINEPREFIX=$WINEPREFIX wineserver -k >/dev/null 2>&1; kill $xvfb 2>/dev/null' EXIT
tests/wine/prefix.sh "$WINEPREFIX"
# One server for the whole run: left to itself it ends a few seconds after its last program,
# and a program started just then fails at once ("recvmsg: Connection reset by peer").
wineserver -p
# The prefix's services start with the first program and live as long as the server; started
# by a test that reads a program's output, they would hold its pipe open for good. Started
# before anything runs beside the Windows tests: a Wine session's start is its one step that
# was seen to hang on a loaded machine.
wine cmd /c exit </dev/null >/dev/null 2>&1

# beside NAME CTEST-ARGS...: a ctest run in the background, without the Wine prefix or the X
# server of the Windows tests, its output kept for later.
beside() {
  local name=$1
  shift
  (
    unset WINEPREFIX
    if [ -n "$display" ]; then export DISPLAY=$display; else unset DISPLAY; fi
    exec ctest "$@" >"$logs/$name.log" 2>&1
  ) &
  aside+=($!)
  names+=("$name")
}
names=()
beside native --test-dir build/native --output-on-failure -j2
# Two clean builds of the shipped programs, nothing of Wine's: from a test folder of its own,
# since two ctest runs must not share one folder's records.
mkdir -p build/release-tests
printf 'subdirs("%s")\n' "$top/build/windows/tests/release" >build/release-tests/CTestTestfile.cmake
beside release --test-dir build/release-tests --output-on-failure --timeout 1200

echo "== Windows tests under Wine"
ctest --test-dir build/windows --output-on-failure --timeout 900 -E '^release$' || status=1
for i in "${!aside[@]}"; do
  wait "${aside[$i]}" || status=1
  echo "== ${names[$i]} tests"
  cat "$logs/${names[$i]}.log"
done
aside=()
exit $status
