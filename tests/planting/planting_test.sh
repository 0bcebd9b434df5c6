#!/usr/bin/env bash
# Plants a tracing DLL under common library names beside LumaveraSetup.exe and beside the
# uninstaller, starts each through its start-up, and checks that none of them was loaded.
# Wine prefers its builtin libraries, so every name is set native-first, and a control program
# that loads the names naively must pick up every planted copy: else the check proves nothing.
# It also checks that every library the programs import statically is one of Windows' known
# libraries (always taken from the system folder), since a static import loads before main.
# Wine's own builtins of those known libraries import a few of the planted names themselves
# (its user32 imports version.dll) and resolve them beside the program when set native-first,
# which Windows never does for a known library: such a name is not checked for that program.
set -u
wine=$1 objdump=$2 plant=$3 naive=$4 startup=$5 setup=$6 uninst=$7 run=$8
names=(dwmapi version uxtheme winmm cryptbase dbghelp profapi)
export WINEDLLOVERRIDES="$(IFS=,; echo "${names[*]}")=n,b"
# The known libraries of Windows 10 and 11 (HKLM\...\Session Manager\KnownDLLs) and API sets.
known='^(advapi32|clbcatq|combase|comdlg32|coml2|difxapi|gdi32|gdiplus|imagehlp|imm32|kernel32|msctf|msvcrt|normaliz|nsi|ole32|oleaut32|psapi|rpcrt4|sechost|setupapi|shcore|shell32|shlwapi|user32|wldap32|ws2_32|ntdll|kernelbase|api-ms-win-.*|ext-ms-win-.*)\.dll$'
fail=0
rm -rf "$run"

plantIn() {  # folder
  mkdir -p "$1"
  for n in "${names[@]}"; do cp "$plant" "$1/$n.dll"; done
}

loaded() {  # folder -> the planted names that were loaded
  for n in "${names[@]}"; do [ -e "$1/$n.dll.loaded" ] && echo "$n"; done
}

# Control: the naive program loads every planted copy.
plantIn "$run/control"
cp "$naive" "$run/control/naive.exe"
"$wine" "$run/control/naive.exe" "${names[@]/%/.dll}"
got=$(loaded "$run/control" | wc -l)
if [ "$got" -ne "${#names[@]}" ]; then
  echo "control loaded only: $(loaded "$run/control" | tr '\n' ' ') - the planting check would prove nothing"
  fail=1
fi

imports() {  # PE file -> the libraries it imports statically, lower case
  "$objdump" -p "$1" 2>/dev/null | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z'
}

sys32=$WINEPREFIX/drive_c/windows/system32
wineDeps() {  # libraries -> everything Wine's builtins of them import, transitively
  local todo=("$@") seen=" " d
  while [ ${#todo[@]} -gt 0 ]; do
    d=${todo[0]}; todo=("${todo[@]:1}")
    [[ $seen == *" $d "* ]] && continue
    seen+="$d "
    [ -f "$sys32/$d" ] && todo+=($(imports "$sys32/$d"))
  done
  echo "$seen"
}

check() {  # label folder exe-name source
  local dir=$run/$2 own
  plantIn "$dir"
  cp "$4" "$dir/$3"
  own=$(imports "$4")
  for dll in $own; do
    if ! [[ $dll =~ $known ]]; then
      echo "$1: imports $dll statically, which Windows may load from beside the program"
      fail=1
    fi
  done
  local deps skip=()
  deps=$(wineDeps $own)
  for n in "${names[@]}"; do
    if [[ $deps == *" $n.dll "* ]]; then
      skip+=("$n")
      rm "$dir/$n.dll"
    fi
  done
  [ ${#skip[@]} -gt 0 ] && echo "$1: not checked under Wine (imported by Wine's own builtins): ${skip[*]}"
  "$wine" "$startup" "$(winepath -w "$dir/$3")"
  local rc=$?
  if [ $rc -ne 0 ]; then
    echo "$1: did not get through its start-up (launcher code $rc)"
    fail=1
  fi
  local got
  got=$(loaded "$dir" | tr '\n' ' ')
  if [ -n "$got" ]; then
    echo "$1: loaded the planted $got"
    fail=1
  fi
}
check LumaveraSetup setup LumaveraSetup.exe "$setup"
check uninstaller uninst "Désinstaller Lumavera.exe" "$uninst"
[ $fail -eq 0 ] && echo "planting: control loaded ${#names[@]} planted libraries; both programs none"
exit $fail
