#!/usr/bin/env bash
# Runs a Windows test tree under Wine in a few slots side by side. A slot is a Wine prefix (a copy
# of one made once), an X display and a persistent Wine server, booted once, one slot after the
# other, before any test runs: a new session's start is the one step of Wine seen to hang on a
# loaded machine, so the run starts as few as it can, before anything else runs. The tests are
# dealt to the slots once, by their COST (the longest first, each to the slot with the least so
# far); each slot runs its share one after the other, the longest first (ctest's order, from fresh
# records), so that a slot's registry, files, powershell.exe and boxes are only ever its own
# tests', always in the same order.
#
# Usage: tests/wine/slots.sh BUILD_DIR WORK_DIR [--booted FIFO] [-R REGEX] [CTEST_ARGS...]
#   --booted FIFO  "booted" is written to FIFO once every slot is up (nothing when a boot failed),
#                  so that the caller starts its other work only then
#   -R REGEX       only the tests whose name matches (Python's re.search)
#   CTEST_ARGS     passed to each slot's ctest (e.g. -V)
# LV_WINE_SLOTS sets the number of slots (default 4). Each slot's output lines begin "[wine N] ".
set -uo pipefail
args=("$@")
here=$(cd "$(dirname "$0")" && pwd)
tree=$(realpath "$1") work=$(realpath -m "$2")
shift 2
only= booted=
if [ "${1-}" = --booted ]; then
  booted=$2
  exec 3>"$booted"  # at once: a caller waiting on it sees its end even when this script stops early
  shift 2
fi
if [ "${1-}" = -R ]; then
  only=$2
  shift 2
fi
# Wine 8.0 under Linux's address-space randomization: about one process start in 12,000 fails,
# on a quiet machine as on a loaded one, mostly as "failed to map the shared user data" (the
# process ends before it runs; the one that started it gets "Internal error"). With the
# randomization off for Wine and everything it starts, none in 66,000. Wine lays out what a
# Windows program is given itself, so the programs under test are given the same either way.
read -r personality </proc/self/personality
# (Once the pipe is open, so that a caller waiting on it sees its end should this fail.)
(( 0x$personality & 0x0040000 )) || exec setarch -R "$0" "${args[@]}"  # ADDR_NO_RANDOMIZE

slots=${LV_WINE_SLOTS:-4}
export WINEARCH=win64 WINEDEBUG=-all
mkdir -p "$work"

# inPrefix PREFIX: the processes running in that prefix, a line each (pid, state, command line).
inPrefix() {
  local d
  for d in /proc/[0-9]*; do
    { tr '\0' '\n' <"$d/environ" | grep -qx "WINEPREFIX=$1"; } 2>/dev/null &&
      echo "  ${d#/proc/} $(cut -d' ' -f3 "$d/stat" 2>/dev/null) $(tr '\0' ' ' <"$d/cmdline" 2>/dev/null)"
  done
  return 0
}

# endServer PREFIX: ends the prefix's server and waits until it is gone.
endServer() {
  WINEPREFIX=$1 wineserver -k >/dev/null 2>&1
  WINEPREFIX=$1 wineserver -w >/dev/null 2>&1
}

servers=() xvfbs=()
cleanup() {
  local p
  for p in "${servers[@]}"; do endServer "$p"; done
  [ ${#xvfbs[@]} -eq 0 ] || kill "${xvfbs[@]}" 2>/dev/null
}
trap cleanup EXIT

# The deal: one -R expression per slot, an empty line for a slot that gets nothing.
deal=$(ctest --test-dir "$tree" --show-only=json-v1 | python3 -c '
import json, re, sys
slots, only = int(sys.argv[1]), sys.argv[2]
tests = []
for i, t in enumerate(json.load(sys.stdin)["tests"]):
    if only and not re.search(only, t["name"]):
        continue
    cost = next((p["value"] for p in t.get("properties", []) if p["name"] == "COST"), 3)
    tests.append((-float(cost), i, t["name"]))
load, share = [0.0] * slots, [[] for _ in range(slots)]
for cost, i, name in sorted(tests):
    s = load.index(min(load))
    load[s] -= cost
    share[s].append((i, name))
for names in share:
    print("^(%s)$" % "|".join(re.escape(n) for _, n in sorted(names)) if names else "")
' "$slots" "$only") || { echo "slots.sh: no test list from $tree" >&2; exit 1; }
mapfile -t shares <<<"$deal"

# The template, made without a display: nothing of it depends on one.
env -u DISPLAY "$here/prefix.sh" "$work/template" || exit 1

# The copies need room; a disk that fills half-way fails with a line for each file not copied.
# (Counted before the old slots go: a rerun frees what it replaces.)
need=0
for s in $(seq "$slots"); do [ -z "${shares[$((s - 1))]:-}" ] || need=$((need + 1)); done
size=$(du -sm "$work/template" | cut -f1)
old=$(du -smc "$work"/slot-* 2>/dev/null | tail -1 | cut -f1)
free=$(df -Pm "$work" | awk 'NR == 2 { print $4 }')
if [ $((free + ${old:-0})) -lt $((need * size + 512)) ]; then
  echo "slots.sh: $need slots of $size MB each need $((need * size + 512)) MB in $work with some room left; $((free + ${old:-0})) MB are free" >&2
  exit 1
fi

. "$here/../xvfb.sh"
displays=()
for s in $(seq "$slots"); do
  [ -n "${shares[$((s - 1))]:-}" ] || continue
  prefix=$work/slot-$s
  # A server left by a run that was killed lives on (it is persistent): end it before its prefix goes.
  [ ! -d "$prefix" ] || endServer "$prefix"
  rm -rf "$prefix"
  cp -a "$work/template" "$prefix" || exit 1
  startXvfb || exit 1
  xvfbs+=("$xvfb")
  displays[$s]=$DISPLAY
  servers+=("$prefix")
  # One server for the whole run: left to itself it ends a few seconds after its last program,
  # and a program started just then fails at once ("recvmsg: Connection reset by peer").
  WINEPREFIX=$prefix wineserver -p </dev/null >/dev/null 2>&1
  # The prefix's services start with the first program and live as long as the server; started
  # by a test that reads a program's output, they would hold its pipe open for good.
  # That first program waits for the session's boot (wineboot and the services it starts) for at
  # most 5 minutes, then runs all the same and ends with exit code 0, saying only "boot event wait
  # timed out" on the environ channel: so the limit here is well below Wine's, that channel is
  # read, and a wineboot still running means the boot did not end either.
  log=$work/slot-$s.boot.log
  WINEPREFIX=$prefix WINEDEBUG=-all,err+environ timeout 120 wine cmd /c exit </dev/null >/dev/null 2>"$log"
  rc=$?
  if [ $rc -ne 0 ] || grep -q 'boot event wait timed out' "$log" || [ -n "$(inPrefix "$prefix" | grep -i 'wineboot\.exe')" ]; then
    echo "slots.sh: slot $s: the Wine session did not finish booting (exit code $rc); what Wine said:" >&2
    cat "$log" >&2
    echo "its processes:" >&2
    inPrefix "$prefix" >&2
    exit 1
  fi
done

if [ -n "$booted" ]; then
  echo booted >&3
  exec 3>&-
fi

# Each slot's ctest reads the tree through a test folder of its own: two ctest runs must not share
# one folder's records (Testing/). They start empty: ctest orders a run by the times it recorded.
pids=()
for s in $(seq "$slots"); do
  [ -n "${shares[$((s - 1))]:-}" ] || continue
  rm -rf "$work/ctest-$s"
  mkdir -p "$work/ctest-$s"
  printf 'subdirs("%s")\n' "$tree" >"$work/ctest-$s/CTestTestfile.cmake"
  (
    export WINEPREFIX=$work/slot-$s DISPLAY=${displays[$s]}
    ctest --test-dir "$work/ctest-$s" --output-on-failure --timeout 900 -R "${shares[$((s - 1))]}" "$@" 2>&1 |
      sed -u "s/^/[wine $s] /"
  ) &
  pids+=($!)
done
status=0
for p in "${pids[@]}"; do wait "$p" || status=1; done
# A passing run's copies are of no more use (700 MB each); a failing run's stay, to be looked at.
if [ $status -eq 0 ]; then
  cleanup
  servers=() xvfbs=()
  for s in $(seq "$slots"); do rm -rf "$work/slot-$s"; done
fi
exit $status
