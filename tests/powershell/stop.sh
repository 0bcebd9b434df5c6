#!/usr/bin/env bash
# The stop scripts of both programs run for real, by PowerShell 7 started with the runner's own
# arguments, against copies of a real program (a script's process would carry its interpreter's
# path) started from a folder named with quotes, $, a backtick, % and ;. Linux lets a name end
# with a backslash, so that folder's processes have paths that begin, as on Windows, with the
# folder and the separator the script appends; the same name without it is a sibling.
# Usage (as the first process of a PID namespace of its own, where a script that matched too
# much ends nothing but this test's processes): stop.sh PSSCRIPTS PWSH WORK
set -uo pipefail
tool=$1 pwsh=$2 work=$3
if [ $$ -ne 1 ]; then
  echo "stop.sh: runs only as the first process of its own PID namespace (unshare --pid --fork --mount-proc)" >&2
  exit 2
fi
rm -rf "$work" && mkdir -p "$work" || exit 2
base="$work/O'Neil ’‘‚‛ \$x \`b %PATH% ;&(1)[2] é Lumavera"
dir="$base\\"
upper="$work/O'NEIL ’‘‚‛ \$X \`B %PATH% ;&(1)[2] É LUMAVERA\\"
# Each program's path, and whether the installer's and the uninstaller's script stop it.
table=(
  "$dir/Lumavera.exe" 1 1
  "$dir/Lumavera/runtime/win32-x64/node.exe" 1 1
  "$upper/LUMAVERA.EXE" 1 1
  "$dir/Désinstaller Lumavera.exe" 1 0
  "$upper/DÉSINSTALLER LUMAVERA.EXE" 1 0
  "$base/Lumavera.exe" 0 0
  "${base}Old\\/Lumavera.exe" 0 0
  "$work/ailleurs/Lumavera.exe" 0 0
)
passed=0 failed=0
check() {
  if [ "$1" = "$2" ]; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAIL $3: $1, want $2"; fi
}
for ((i = 0; i < ${#table[@]}; i += 3)); do
  mkdir -p "$(dirname "${table[i]}")" && cp /bin/sleep "${table[i]}" || exit 2
done
column=1
for who in installer uninstaller; do
  pids=()
  for ((i = 0; i < ${#table[@]}; i += 3)); do
    "${table[i]}" 1000 &
    pids+=($!)
  done
  # Until a child has replaced itself with the program, its path is the shell's.
  for ((i = 0; i < ${#pids[@]}; i++)); do
    until [ "$(readlink "/proc/${pids[i]}/exe")" = "${table[3 * i]}" ]; do :; done
  done
  mapfile -d '' args < <("$tool" runner "$who" "$dir")
  check "${#args[@]}" 6 "$who: the runner's arguments"
  "$pwsh" "${args[@]}" </dev/null
  check "$?" 0 "$who: the script's exit code"
  # Whatever the script killed was killed before PowerShell ended; what is still alive now is
  # ended by this SIGTERM, so the exit status tells the two apart without waiting for time.
  kill -TERM "${pids[@]}" 2>/dev/null
  for ((i = 0; i < ${#pids[@]}; i++)); do
    wait "${pids[i]}" 2>/dev/null  # not the shell's "Killed" line
    status=$?
    want=143
    [ "${table[3 * i + column]}" = 1 ] && want=137
    check "$status" "$want" "$who: ${table[3 * i]} (137: stopped by the script, 143: left running)"
  done
  column=2
done
echo "powershell stop: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
