#!/usr/bin/env bash
# Makes the test run's throwaway Wine prefix (one per run, shared by every Wine test).
# Usage: tests/wine/prefix.sh DIR
set -euo pipefail
dir=$1
rm -rf "$dir"
mkdir -p "$(dirname "$dir")"
export WINEPREFIX=$dir WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko download prompts: the tests need neither.
export WINEDLLOVERRIDES="mscoree=;mshtml="
wineboot -i >/dev/null 2>&1
wineserver -w
