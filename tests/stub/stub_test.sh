#!/usr/bin/env bash
# The stand-in product program under Wine: its trace record, "wait", and "hold" keeping a file
# from being deleted or renamed until it ends; then many starts at once, none of them lost.
# Usage: stub_test.sh RUN_EXE STUB_EXE   (RUN_EXE runs a Windows program in the shared prefix)
set -euo pipefail
run=$1 stub=$2
tmp=$(mktemp -d "${TMPDIR:-/tmp}/lvstub.XXXXXX")
pid=
cleanup() { [ -z "$pid" ] || kill "$pid" 2>/dev/null || true; rm -rf "$tmp"; }
trap cleanup EXIT
fail() { echo "stub_test: $*" >&2; exit 1; }
records() { local f; for f in "$1"/[0-9]*; do [ -f "$f" ] && cat "$f"; done; return 0; }

dir="$tmp/Dossier été"
mkdir "$dir"
cp "$stub" "$dir/node.exe"
cd "$tmp"
cwd=$(winepath -w "$tmp" 2>/dev/null)

"$run" "$dir/node.exe" wait 1 || fail "wait: exit code $?"
trace=$dir/node.exe.trace
[ -d "$trace" ] || fail "no trace folder next to the program"
[ "$(records "$trace" | wc -l)" -eq 1 ] || fail "expected one trace line: $(records "$trace")"
IFS=$'\t' read -r got_cwd got_cmd < <(records "$trace")
[ "$got_cwd" = "$cwd" ] || fail "working folder '$got_cwd', expected '$cwd'"
case $got_cmd in *"node.exe"*" wait 1") ;; *) fail "command line '$got_cmd'" ;; esac
case $got_cmd in *"Dossier été"*) ;; *) fail "command line not in UTF-8: '$got_cmd'" ;; esac

"$run" "$dir/node.exe" hold held.txt 120 &
pid=$!
for _ in $(seq 600); do [ -f held.txt ] && break; sleep 0.1; done
[ -f held.txt ] || fail "hold: the file was not opened"
echo new >other.txt
"$run" cmd /c del held.txt >/dev/null 2>&1 || true
"$run" cmd /c ren held.txt moved.txt >/dev/null 2>&1 || true
"$run" cmd /c move /y other.txt held.txt >/dev/null 2>&1 || true
[ -f held.txt ] && [ ! -e moved.txt ] || fail "hold: the held file could be deleted or renamed"
[ ! -s held.txt ] && [ -f other.txt ] || fail "hold: another file could be moved over the held one"
kill "$pid"
wait "$pid" 2>/dev/null || true
pid=
"$run" cmd /c move /y other.txt held.txt >/dev/null 2>&1 || true
[ "$(cat held.txt)" = new ] || fail "the file is still held after the program ended (move)"
"$run" cmd /c del held.txt >/dev/null 2>&1 || true
[ ! -e held.txt ] || fail "the file is still held after the program ended (delete)"
[ "$(records "$trace" | wc -l)" -eq 2 ] || fail "expected a second trace line"

# Starts side by side, as the product's launcher and its server start: every one is recorded,
# whole. (One shared file appended to by each lost lines here under Wine.)
rm -rf "$trace"
pids=()
for i in $(seq 24); do
  "$run" "$dir/node.exe" "n$i" 2>"$tmp/start-n$i.err" &
  pids+=($!)
done
# What Wine said of a start that failed, so that a failure under load names its cause.
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" ||
    fail "start n$((i + 1)) side by side failed (exit code $?): $(cat "$tmp/start-n$((i + 1)).err")"
done
got=$(records "$trace")
[ "$(wc -l <<<"$got")" -eq 24 ] || fail "expected 24 trace lines, got: $got"
for i in $(seq 24); do
  grep -q " n$i\$" <<<"$got" || fail "start n$i is missing: $got"
done
[ -z "$(find "$trace" -name '~*')" ] || fail "a record was left half-written"
echo "stub_test: ok"
