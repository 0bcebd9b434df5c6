#!/usr/bin/env bash
# The Windows tests under Wine, end-to-end scenarios included, run again and again on a loaded
# machine, to show that none of them depends on timing. Not part of `make test`: it takes a
# while and measures nothing; it prints how often each test ran and how often it failed.
#
# Usage: tests/stress.sh [-c COPIES] [-r ROUNDS] [-L CPUS] [-t ROUNDS] [-k COPIES] [-R REGEX] [-d DIR]
#   -c COPIES  suites at once in the loaded phase, each with its own build tree and, as in
#              `make test`, its own Wine slots (tests/wine/slots.sh) (default 5)
#   -r ROUNDS  rounds of the loaded phase: COPIES suites at once beside stress-ng keeping
#              every core of CPUS busy (default 2, so 10 runs of each test with 5 copies)
#   -L CPUS    the loaded phase's cores, as taskset takes them (default: all)
#   -t ROUNDS  rounds of the two-core phase: suites on cores 0 and 1 only (default 1)
#   -k COPIES  suites at once in the two-core phase (default 1)
#   -R REGEX   only the tests whose name matches (a Python regular expression), e.g. '^e2e$'
#   -d DIR     where the copies live (default build/stress), so that two runs can go at once
# Run `make test` first (or at least `make` and the Windows test build): the copies are
# configured from this tree's sources. Everything goes under DIR; each run's full output is
# kept as DIR/COPY/PHASE-ROUND.log. Exit status 0 when every run passed.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
copies=5 rounds=2 cpus=0-$(($(nproc) - 1)) tworounds=1 twocopies=1 only= out=$top/build/stress
while getopts c:r:L:t:k:R:d: o; do
  case $o in
    c) copies=$OPTARG ;;
    r) rounds=$OPTARG ;;
    L) cpus=$OPTARG ;;
    t) tworounds=$OPTARG ;;
    k) twocopies=$OPTARG ;;
    R) only=$OPTARG ;;
    d) out=$(realpath -m "$OPTARG") ;;
    *) sed -n '6,19p' "$0" >&2; exit 2 ;;
  esac
done
mkdir -p "$out"
scripts/deps.sh test stress >/dev/null
# The scenarios' packages once, before copies could install them side by side.
(cd tests/e2e && { [ node_modules/.package-lock.json -nt package-lock.json ] ||
  npm ci --no-audit --no-fund --loglevel=error; })

# One build tree per copy: the tests keep their work folders in their build tree.
build() {
  local b=$out/$1/windows
  [ -f "$b/CMakeCache.txt" ] ||
    cmake -S . -B "$b" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw.cmake -DCMAKE_BUILD_TYPE=MinSizeRel >/dev/null
  cmake --build "$b" >"$out/$1/build.log" 2>&1 || { echo "stress: build $1 failed (see $out/$1/build.log)" >&2; return 1; }
}
if [ "$rounds" -ne 0 ]; then
  echo "== building $copies copies"
  for i in $(seq "$copies"); do build "$i" || exit 1; done  # one after the other, each on every core
fi

# suite COPY LOG [CPUS]: one whole run of the copy's Windows tests, in fresh slots as `make test` runs them.
suite() {
  local i=$1 log=$2 cpus=${3:-} pin=()
  [ -z "$cpus" ] || pin=(taskset -c "$cpus")
  "${pin[@]}" tests/wine/slots.sh "$out/$i/windows" "$out/$i/wine" ${only:+-R "$only"} -V >"$log" 2>&1
}

# load CPUS: stress-ng keeping each of those cores busy, in the background; prints its pid.
load() {
  local n
  n=$(taskset -c "$1" nproc)
  taskset -c "$1" stress-ng --cpu "$n" --cpu-method all --vm 1 --vm-bytes 512M --quiet >/dev/null 2>&1 &
  echo $!
}

phase() {  # phase NAME ROUNDS COPIES CPUS STRESS(yes|no)
  local name=$1 n=$2 k=$3 cpus=$4 stress=$5 r i pid= pids
  for r in $(seq "$n"); do
    echo "== $name: round $r of $n, $k suites at once on cores $cpus$([ "$stress" = no ] || echo ' beside stress-ng') ($(date -u +%H:%M:%S) UTC)"
    [ "$stress" = no ] || { pid=$(load "$cpus"); loadpid=$pid; }
    pids=()
    for i in $(seq "$k"); do
      suite "$i" "$out/$i/$name-$r.log" "$cpus" &
      pids+=($!)
    done
    wait "${pids[@]}"
    [ -z "$pid" ] || kill "$pid" 2>/dev/null
    loadpid=
  done
}

loadpid=
trap '[ -z "$loadpid" ] || kill "$loadpid" 2>/dev/null' EXIT
rm -f "$out"/*/loaded-*.log "$out"/*/twocores-*.log
start=$(date +%s)
[ "$rounds" -eq 0 ] || phase loaded "$rounds" "$copies" "$cpus" yes
if [ "$tworounds" -ne 0 ]; then
  for i in $(seq "$twocopies"); do build "$i" || exit 1; done
  phase twocores "$tworounds" "$twocopies" 0,1 no
fi

# The table: each ctest test and each end-to-end scenario, by phase.
python3 - "$out" "$(( $(date +%s) - start ))" <<'EOF'
import collections, glob, os, re, sys
out, secs = sys.argv[1], int(sys.argv[2])
runs = collections.defaultdict(lambda: [0, 0])  # (phase, test) -> [runs, failures]
failed = []
for log in sorted(glob.glob(os.path.join(out, "*", "*-*.log"))):
    phase = os.path.basename(log).split("-")[0]
    if phase not in ("loaded", "twocores"):
        continue
    # Each line begins with its slot ("[wine N] ").
    text = re.sub(r"^\[wine \d+\] ", "", open(log, encoding="utf-8", errors="replace").read(), flags=re.M)
    seen = 0
    for m in re.finditer(r"^\s*\d+/\d+ Test\s+#\d+: (\S+) \.+\**\s*(Passed|\S.*?)\s+[\d.]+ sec", text, re.M):
        r = runs[(phase, m.group(1))]
        r[0] += 1
        seen += 1
        if m.group(2) != "Passed":
            r[1] += 1
            failed.append("%s: %s (%s)" % (log, m.group(1), m.group(2)))
    for m in re.finditer(r"^\d+: +(✓|✘|-) +\d+ (?:\[\w+\] › )?(?:scenarios/)?(\S+?\.test\.mjs):\d+:\d+ › (.*?)(?: \([\d.]+m?s\))?$", text, re.M):
        r = runs[(phase, "e2e › " + m.group(2))]
        r[0] += 1
        if m.group(1) != "✓":
            r[1] += 1
            failed.append("%s: %s %s" % (log, m.group(2), m.group(3)))
    if not seen:
        failed.append("%s: no test ran (see the log)" % log)
names = sorted({t for _, t in runs})
phases = [p for p in ("loaded", "twocores") if any(q == p for q, _ in runs)]
head = {"loaded": "loaded: runs / failed", "twocores": "two cores: runs / failed"}
print("\n| test | " + " | ".join(head[p] for p in phases) + " |")
print("|---|" + "---|" * len(phases))
for t in names:
    print("| %s | %s |" % (t, " | ".join("%d / %d" % tuple(runs.get((p, t), (0, 0))) for p in phases)))
print("\n%d runs, %d failed, %d min %02d s" % (sum(r[0] for r in runs.values()), len(failed), secs // 60, secs % 60))
for f in failed:
    print("FAILED " + f)
sys.exit(1 if failed else 0)
EOF
