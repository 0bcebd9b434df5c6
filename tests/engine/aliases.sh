#!/usr/bin/env bash
# Other names of one folder, made from the Unix side: a folder whose name is not 8.3 (so Wine
# gives it a short alias), a drive letter of the prefix naming it (what subst makes on Windows)
# and a Unix symbolic link to it (Wine 8 makes no junction, and resolves such a link as Windows
# resolves one). Then the install's check is run against each name.
# Usage: aliases.sh RUN-EXE ENGINE_TESTS.EXE (inside tests/run.sh: WINEPREFIX is set).
set -euo pipefail
: "${WINEPREFIX:?run the Wine tests through tests/run.sh}"
run=$1 exe=$2
name=lvalias$$
dir=$WINEPREFIX/drive_c/$name
drive=
trap 'rm -rf "$dir"; [ -z "$drive" ] || rm -f "$WINEPREFIX/dosdevices/$drive:"' EXIT
for l in l m n o p q r s t u v w; do
  [ -e "$WINEPREFIX/dosdevices/$l:" ] || { drive=$l; break; }
done
[ -n "$drive" ] || { echo "no free drive letter in the prefix"; exit 1; }
mkdir -p "$dir/Dossier au long nom"
ln -s "$dir/Dossier au long nom" "$WINEPREFIX/dosdevices/$drive:"
ln -s "$dir/Dossier au long nom" "$dir/Lien"
out=$(LV_ALIAS_BASE="C:\\$name\\Dossier au long nom" LV_ALIAS_DRIVE="${drive^^}:" LV_ALIAS_LINK="C:\\$name\\Lien" \
  "$run" "$exe" --gtest_filter=Engine.OneFolderUnderEveryName 2>&1) || {
  echo "$out"
  exit 1
}
echo "$out"
# Skipped would mean the variables never arrived: that is a failure here.
grep -q '^\[  PASSED  \] 1 test' <<<"$out"
