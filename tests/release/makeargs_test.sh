#!/usr/bin/env bash
# What `make` does with CMAKE_ARGS as a maker writes them: the commands of `make -n build` are
# run with cmake recording its arguments instead of configuring, over throwaway build folders,
# first unconfigured, then configured (the state in which a quoted space was once dropped).
# Each setting must reach CMake as one argument, byte for byte; the programs of the last build
# must be gone from dist/ and the Windows build's bin/ before anything is configured.
# Usage: makeargs_test.sh SOURCE_DIR
set -uo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
faults=0

# run ARGS: the commands `make build` would run, with CMAKE_ARGS=ARGS; cmake's arguments go to
# $work/calls, one per line, each call ended by "--".
run() {
  : >"$work/calls"
  make -n -s --no-print-directory -C "$src" build NAT="$work/nat" WIN="$work/win" \
    CMAKE_ARGS="$1" >"$work/script" || { echo "FAIL: make -n refused CMAKE_ARGS=$1"; faults=$((faults + 1)); }
  (
    cd "$src" || exit 1
    cmake() {
      [ "$1" = --build ] && return 0
      printf '%s\n' "$@" -- >>"$work/calls"
    }
    scripts/deps.sh() { :; }
    cp() { :; }
    mkdir() { :; }
    # dist/ is the tree's own: only the folders given above may be touched.
    rm() { [[ "$*" == *"$work/"* ]] && command rm "$@"; return 0; }
    set -e
    # shellcheck disable=SC1090
    source "$work/script"
  ) 2>"$work/err" || { echo "FAIL: CMAKE_ARGS=$1: the commands failed: $(<"$work/err")"; faults=$((faults + 1)); }
  [ -s "$work/err" ] && { echo "FAIL: CMAKE_ARGS=$1: the shell said: $(<"$work/err")"; faults=$((faults + 1)); }
}

# expect WHAT ARG...: each configure call (native, then Windows) holds every ARG as one argument.
expect() {
  local what=$1 calls
  shift
  calls=$(grep -c -- '^--$' "$work/calls")
  [ "$calls" = 2 ] || { echo "FAIL: $what: $calls configure calls, expected 2"; faults=$((faults + 1)); return; }
  for a in "$@"; do
    [ "$(grep -cxF -- "$a" "$work/calls")" = 2 ] \
      || { echo "FAIL: $what: '$a' did not reach both configurations as one argument:"; cat "$work/calls"; faults=$((faults + 1)); }
  done
}

for state in unconfigured configured; do
  if [ $state = configured ]; then
    mkdir -p "$work/nat" "$work/win/bin"
    touch "$work/nat/build.ninja" "$work/win/build.ninja"
  fi
  # As the README writes them: a space and an apostrophe, a '$', several settings at once.
  run '-DLV_PAYLOAD="/home/me/My Product/payload" -DLV_PUBLISHER="Studio Nord" -DLV_VERSION=3.4'
  expect "$state: a quoted space" "-DLV_PAYLOAD=/home/me/My Product/payload" "-DLV_PUBLISHER=Studio Nord" "-DLV_VERSION=3.4"
  run "-DLV_PAYLOAD=\"/home/me/L'atelier de Zoé/payload\""
  expect "$state: an apostrophe" "-DLV_PAYLOAD=/home/me/L'atelier de Zoé/payload"
  run '-DLV_PAYLOAD="/home/me/Prix \$5/payload" -DLV_PUBLISHER="Studio, Nord"'
  expect "$state: a dollar and a comma" '-DLV_PAYLOAD=/home/me/Prix $5/payload' "-DLV_PUBLISHER=Studio, Nord"
done

# A given setting takes the last build's programs away first; none given, a configured tree is
# left to CMake's own re-configure.
touch "$work/win/bin/LumaveraSetup.exe" "$work/win/bin/Desinstaller.exe"
run '-DLV_VERSION=3.5'
for exe in LumaveraSetup.exe Desinstaller.exe; do
  [ -e "$work/win/bin/$exe" ] && { echo "FAIL: a setting given, $exe of the last build stayed in bin/"; faults=$((faults + 1)); }
done
touch "$work/win/bin/LumaveraSetup.exe"
run ''
[ -s "$work/calls" ] && { echo "FAIL: no setting given, yet cmake configured:"; cat "$work/calls"; faults=$((faults + 1)); }
[ -e "$work/win/bin/LumaveraSetup.exe" ] || { echo "FAIL: no setting given, yet the program was taken away"; faults=$((faults + 1)); }
grep -q 'rm -f dist/LumaveraSetup.exe dist/Desinstaller.exe' "$work/script" \
  || { echo "FAIL: make build does not empty dist/ first:"; cat "$work/script"; faults=$((faults + 1)); }

[ $faults = 0 ] && echo "make: every CMAKE_ARGS reached both configurations, quotes, spaces and '\$' as written"
exit $((faults > 0))
