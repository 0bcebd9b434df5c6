#!/usr/bin/env bash
# Runs every test, side by side: everything Windows under Wine, in slots of a prefix, a display and
# a server each (tests/wine/slots.sh), the executable checks with them; and, once the slots are
# up, the native test programs built under sanitizers and run, two more at once than there are
# cores (the page's tests, which wait on the page's own animations much of the time, in as many
# browsers). Each line says where it comes from: "[wine N] " or "[native] ".
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
mkdir -p build/wine
fifo=build/wine/booted
rm -f "$fifo"
mkfifo "$fifo"
tests/wine/slots.sh build/windows build/wine --booted "$fifo" &
wine=$!
# A session's start is the step of Wine seen to hang on a loaded machine: the native tests wait
# for the slots (or for their failure, which ends the pipe).
read -r _ <"$fifo"
rm -f "$fifo"
# The native test programs are built here, beside the Windows tests, which mostly wait.
{ cmake --build build/native && ctest --test-dir build/native --output-on-failure -j "$(($(nproc) + 2))"; } 2>&1 |
  sed -u 's/^/[native] /'
status=$?
wait $wine || status=1
[ $status -eq 0 ] && echo "== every test passed" || echo "== some tests failed (see above: the lines of \"The following tests FAILED\")"
exit $status
