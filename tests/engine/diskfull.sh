#!/usr/bin/env bash
# A full disk for real: the temporary file of one archive entry is made a link to /dev/full in
# a program folder of the prefix, so the install's write fails the way it does on a full volume.
# Usage: diskfull.sh RUN-EXE ENGINE_TESTS.EXE (inside tests/run.sh: WINEPREFIX is set).
set -euo pipefail
: "${WINEPREFIX:?run the Wine tests through tests/run.sh}"
run=$1 exe=$2
name=lvfull$$
dir=$WINEPREFIX/drive_c/$name
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/Lumavera/Lumavera"
ln -s /dev/full "$dir/Lumavera/Lumavera/server.js.lvnew"
out=$(LV_FULL_PROGRAM="C:\\$name\\Lumavera" "$run" "$exe" --gtest_filter=Engine.AFullDiskIsReported 2>&1) || {
  echo "$out"
  exit 1
}
echo "$out"
# Skipped would mean the variable never arrived: that is a failure here.
grep -q '^\[  PASSED  \] 1 test' <<<"$out"
