#!/usr/bin/env bash
# `make fuzz`: builds every fuzz target and runs each for a bounded time from its committed seeds.
# Findings (crash-*, leak-*, timeout-*) land in build/fuzz/findings/<target>/.
# LV_FUZZ_SECONDS sets the time per target (default 60).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
b=$top/build/fuzz
secs=${LV_FUZZ_SECONDS:-60}
cmake -S "$top" -B "$b" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLV_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 >/dev/null
cmake --build "$b" --target $(cd "$top/fuzz" && ls *_fuzz.cpp | sed 's/\.cpp$//')
status=0
for src in "$top"/fuzz/*_fuzz.cpp; do
  name=$(basename "$src" .cpp)
  seeds=$top/fuzz/corpus/${name%_fuzz}
  work=$b/corpus/${name%_fuzz}
  out=$b/findings/$name
  mkdir -p "$work" "$out"
  echo "== $name ($secs s)"
  if ! "$b/fuzz/$name" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
      -artifact_prefix="$out/" -print_final_stats=1 "$work" "$seeds" 2>"$b/$name.log"; then
    status=1
    tail -n 40 "$b/$name.log"
  fi
  grep -E '^stat::number_of_executed_units|^Done' "$b/$name.log" || true
done
exit $status
