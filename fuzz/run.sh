#!/usr/bin/env bash
# `make fuzz`: builds every fuzz target and runs each for a bounded time from its committed seeds.
# Findings (crash-*, leak-*, timeout-*) land in build/fuzz/findings/<target>/.
# LV_FUZZ_SECONDS sets the time per target (default 60); LV_FUZZ_TARGETS the targets, by name
# (default all); LV_FUZZ_JOBS how many run at once, one core each (default 1).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
b=$top/build/fuzz
secs=${LV_FUZZ_SECONDS:-60}
jobs=${LV_FUZZ_JOBS:-1}
targets=${LV_FUZZ_TARGETS:-$(cd "$top/fuzz" && ls *_fuzz.cpp | sed 's/_fuzz\.cpp$//')}
cmake -S "$top" -B "$b" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLV_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 >/dev/null
cmake --build "$b" --target $(for t in $targets; do echo "${t}_fuzz"; done)

one() {
  local t=$1 name=${1}_fuzz len
  local seeds=$top/fuzz/corpus/$t work=$b/corpus/$t out=$b/findings/$name
  mkdir -p "$work" "$out"
  # Texts whose faults lie near the 64 KB cap reach it at once; left to grow, their inputs
  # stop at about half of it in half an hour. A path past a few thousand units says nothing new.
  case $t in
    request|config) len=(-max_len=65536 -len_control=0) ;;
    path|ps) len=(-max_len=4096) ;;
    folders) len=(-max_len=16384) ;;
    *) len=(-max_len=65536) ;;
  esac
  if "$b/fuzz/$name" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 "${len[@]}" \
      -artifact_prefix="$out/" -print_final_stats=1 "$work" "$seeds" 2>"$b/$name.log"; then
    echo "== $name ($secs s): $(grep -E '^stat::number_of_executed_units' "$b/$name.log" | awk '{print $2}') executions"
  else
    echo "== $name ($secs s): FAILED"
    tail -n 40 "$b/$name.log"
    return 1
  fi
}

status=0
running=0
for t in $targets; do
  one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done
exit $status
