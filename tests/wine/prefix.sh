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
# Wine links the user's Desktop, Documents, Downloads, Music, Pictures and Videos to the real home:
# an install's media folders would land there. Real, empty folders keep every run in the prefix.
for link in "$dir"/drive_c/users/*/{Desktop,Documents,Downloads,Music,Pictures,Videos}; do
  if [ -L "$link" ]; then
    rm "$link"
    mkdir "$link"
  fi
done
outside=$(find "$dir/drive_c/users" -maxdepth 2 -type l)
if [ -n "$outside" ]; then
  echo "prefix.sh: links out of the prefix remain: $outside" >&2
  exit 1
fi
