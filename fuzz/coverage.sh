#!/usr/bin/env bash
# `make fuzz-coverage`: every fuzz target built with source coverage and run once over its
# committed corpus (and over the corpus of the last `make fuzz`, when there is one); prints the
# line and function coverage of the portable code, file by file.
# `fuzz/coverage.sh --functions` lists instead every portable function no input reaches.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
b=$top/build/fuzzcov
cmake -S "$top" -B "$b" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLV_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 \
  -DCMAKE_CXX_FLAGS="-fprofile-instr-generate -fcoverage-mapping" \
  -DCMAKE_EXE_LINKER_FLAGS="-fprofile-instr-generate" >/dev/null
targets=$(cd "$top/fuzz" && ls *_fuzz.cpp | sed 's/_fuzz\.cpp$//')
cmake --build "$b" -j4 --target $(for t in $targets; do echo "${t}_fuzz"; done) >/dev/null
rm -rf "$b/prof" && mkdir -p "$b/prof"
objects=()
for t in $targets; do
  dirs=("$top/fuzz/corpus/$t")
  [ -d "$top/build/fuzz/corpus/$t" ] && dirs+=("$top/build/fuzz/corpus/$t")
  run=("$b/fuzz/${t}_fuzz" -runs=0 -max_len=65536 -rss_limit_mb=2048 -artifact_prefix="$b/prof/$t-")
  if ! LLVM_PROFILE_FILE="$b/prof/$t.profraw" "${run[@]}" "${dirs[@]}" >"$b/prof/$t.log" 2>&1; then
    # An input that fails stops the run there: each input then runs on its own, and the
    # failing ones are named.
    rm -f "$b/prof/$t.profraw"
    for f in $(find "${dirs[@]}" -type f); do
      LLVM_PROFILE_FILE="$b/prof/$t-%p.profraw" "${run[@]}" "$f" >>"$b/prof/$t.log" 2>&1 ||
        echo "$t: fails on $f" >&2
    done
  fi
  # The first object goes without -object.
  [ ${#objects[@]} -eq 0 ] && objects=("$b/fuzz/${t}_fuzz") || objects+=(-object "$b/fuzz/${t}_fuzz")
done
llvm-profdata-16 merge -sparse "$b"/prof/*.profraw -o "$b/prof/all.profdata"
# The portable code: what lvlogic and the uninstaller's rules are built from. Paths in the
# coverage map are relative to the build folder's prefix map, hence the stripping.
llvm-cov-16 export -instr-profile "$b/prof/all.profdata" "${objects[@]}" >"$b/prof/all.json"
linked=$(python3 - "$b/prof/all.json" "${1:-}" <<'PY'
import json, re, subprocess, sys
data = json.load(open(sys.argv[1]))["data"][0]
portable = re.compile(r"^(common/[^/]+|setup/[^/]+|uninstall/plan\.cpp)$")
def name(f):
    return re.sub(r"^(\./|build/fuzzcov/)+", "", f)
rows, seen = [], set()
for f in data["files"]:
    n = name(f["filename"])
    if not portable.match(n) or n in seen:
        continue
    seen.add(n)
    l, fn = f["summary"]["lines"], f["summary"]["functions"]
    rows.append((n, l["covered"], l["count"], fn["covered"], fn["count"]))
if sys.argv[2] == "--functions":
    # A function counts as reached when any target reaches it.
    counts = {}
    for fn in data["functions"]:
        files = [name(x) for x in fn["filenames"]]
        if not files or not portable.match(files[0]):
            continue
        key = (files[0], fn["name"].split(":")[-1])
        counts[key] = counts.get(key, 0) + fn["count"]
    unreached = sorted(k for k, c in counts.items() if c == 0)
    names = subprocess.run(["llvm-cxxfilt-16"], input="\n".join(k[1] for k in unreached),
                           capture_output=True, text=True).stdout.splitlines()
    for (f, _), n in zip(unreached, names):
        print(f"{f}: {n}", file=sys.stderr)
else:
    print(f"{'file':28} {'lines':>15} {'functions':>13}", file=sys.stderr)
    tl = tc = 0
    for n, lc, lt, fc, ft in sorted(rows):
        tl += lt; tc += lc
        pct = 100 * lc / lt if lt else 100
        print(f"{n:28} {lc:5}/{lt:<5} {pct:5.1f}% {fc:4}/{ft:<4}", file=sys.stderr)
    print(f"{'total':28} {tc:5}/{tl:<5} {100 * tc / max(tl, 1):5.1f}%", file=sys.stderr)
print(" ".join(sorted(seen)))
PY
)
cd "$top"
missing=()
for f in common/*.cpp setup/*.cpp uninstall/plan.cpp; do
  [[ " $linked " == *" $f "* ]] || missing+=("$f")
done
[ ${#missing[@]} -eq 0 ] || echo "in no target: ${missing[*]}" >&2
