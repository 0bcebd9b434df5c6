#!/usr/bin/env bash
# The uninstaller for real under Wine, its message boxes answered through the X server as a
# person would: wait for a box titled "Lumavera", click into it, press Return (the default
# button: Yes, or OK) or N (No). All four boxes share that title, so they are told apart by
# their order and by their height, which follows the number of lines of their text.
# PowerShell is the recording stand-in, so the two scripts are checked byte for byte.
# Usage: uninstall_test.sh Desinstaller.exe lvstub.exe powershell-standin.exe hosttool.exe [PART]
#   PART: boxes (the four boxes told apart, the library kept and dropped), media (media folders
#   in the program folder), spellings (one media folder under every name); all of them by default.
set -uo pipefail
: "${WINEPREFIX:?run the Wine tests through tests/run.sh}" "${DISPLAY:?run the Wine tests through tests/run.sh}"
export WINEARCH=win64 WINEDEBUG=-all LC_ALL=C.UTF-8
uninstaller=$1 stub=$2 standin=$3 hosttool=$4 part=${5:-all}

C=$WINEPREFIX/drive_c
root=$C/lvuninstall
rm -rf "$root"
mkdir -p "$root" "$C/windows/system32/WindowsPowerShell/v1.0"
cp "$standin" "$C/windows/system32/WindowsPowerShell/v1.0/powershell.exe"
runKey='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
entryKey='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Lumavera'
self='Désinstaller Lumavera.exe'
pid=
debugKey='HKCU\Software\Wine\Debug'
drive=
trap '[ -z "$pid" ] || kill "$pid" 2>/dev/null; [ -z "$drive" ] || rm -f "$WINEPREFIX/dosdevices/$drive:"; wine reg delete "$runKey" /v Lumavera /f >/dev/null 2>&1; wine reg delete "$entryKey" /f >/dev/null 2>&1; wine reg delete "$debugKey" /v RelayInclude /f >/dev/null 2>&1' EXIT

scenario=
failures=0
fail() {
  echo "FAIL [$scenario]: $*"
  failures=$((failures + 1))
}
unix() {  # C:\a\b -> $WINEPREFIX/drive_c/a/b
  local p=${1#C:\\}
  printf '%s/%s' "$C" "${p//\\//}"
}
# A record folder that several processes write at once (tests/stub/record.h): its finished
# records, joined in order.
records() { local f; for f in "$1"/[0-9]*; do [ -f "$f" ] && cat "$f"; done; return 0; }
listing() { (cd "$1" && find . -mindepth 1 | sed 's|^\./||' | LC_ALL=C sort); }
waitFor() {  # waitFor SECONDS COMMAND...: polls the condition
  local end=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.05
  done
}
box() { xdotool search --onlyvisible --name '^Lumavera$' 2>/dev/null | head -1; }
closed() { ! xdotool search --onlyvisible --name '^Lumavera$' 2>/dev/null | grep -qx "$1"; }
hasBox() { [ -n "$(box)" ]; }
gone() { [ ! -e "$1" ]; }
regHas() { wine reg query "$1" ${2:+/v "$2"} >/dev/null 2>&1; }
# What reg.exe and Wine said goes with a failure (so too below for hosttool): that is how a Wine
# process start that failed was told from a fault of the test (see tests/wine/slots.sh).
regSetRun() {
  local out
  out=$(wine reg add "$runKey" /v Lumavera /d "$1" /f 2>&1) || fail "cannot set the autostart value (exit code $?): $out"
}

# An installation as the installer leaves it, with the library in other letter case and the
# media folder named in the configuration file.
install() {  # install WINDOWS_FOLDER MEDIA_ROOT
  local u out
  u=$(unix "$1")
  mkdir -p "$u/Lumavera/runtime/win32-x64" "$u/Lumavera/Data/covers" "$u/Lumavera/public" "$u/extra"
  cp "$stub" "$u/Lumavera.exe"
  cp "$stub" "$u/Lumavera/runtime/win32-x64/node.exe"
  cp "$uninstaller" "$u/$self"
  echo 'server' >"$u/Lumavera/server.js"
  echo 'page' >"$u/Lumavera/public/index.html"
  echo 'cover' >"$u/Lumavera/Data/covers/a.jpg"
  echo 'notes' >"$u/notes.txt"
  echo 'extra' >"$u/extra/y.bin"
  printf '{\n "autoSync": true,\n "mediaRoot": "%s"\n}' "${2//\\/\\\\}" >"$u/Lumavera/Config.json"
  out=$(wine reg add "$entryKey" /v DisplayName /d Lumavera /f 2>&1) || fail "cannot write the uninstall entry (exit code $?): $out"
}
deepTree() {  # deepTree UNIX_FOLDER: a dependency tree deeper than 260 characters below the product
  local deep="$1/Lumavera/node_modules"
  while [ ${#deep} -lt $((${#1} + 300)) ]; do deep+=/module-name; done
  mkdir -p "$deep"
  echo 'deep' >"$deep/index.js"
}
media() {  # media WINDOWS_FOLDER: films and series that must survive
  local u
  u=$(unix "$1")
  mkdir -p "$u/Films" "$u/Series/S1"
  echo 'film' >"$u/Films/a.mkv"
  echo 'episode' >"$u/Series/S1/e1.mkv"
}

# run WINDOWS_EXE ANSWER...: starts the program and answers one box per answer (yes, no, ok);
# then it must end with exit code 0 without any further box. heights[] gets each box's height.
run() {
  local exe=$1 answer w n=0 out
  shift
  heights=()
  rm -rf "$root/ps" "$root/relay.txt"
  if [ -n "${relay:-}" ]; then  # Wine's trace of the calls named in RelayInclude, and of the loads
    LV_PS_LOG='C:\lvuninstall\ps' WINEDEBUG=+relay,+loaddll wine "$exe" >/dev/null 2>"$root/relay.txt" &
  else
    LV_PS_LOG='C:\lvuninstall\ps' wine "$exe" >/dev/null 2>&1 &
  fi
  pid=$!
  for answer in "$@"; do
    if ! waitFor 60 hasBox; then
      fail "box $((n + 1)) never came"
      break
    fi
    w=$(box)
    n=$((n + 1))
    eval "$(xdotool getwindowgeometry --shell "$w")"
    heights+=("$HEIGHT")
    case $answer in
      ok)  # the one button, centred at the bottom
        xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 20)) click 1 ;;
      *)  # clicking into the box gives it the keyboard, as no window manager runs
        xdotool mousemove $((X + 6)) $((Y + 6)) click 1
        # Once Wine has made it the foreground window, the key goes to it and nowhere else.
        out=$(wine "$hosttool" foreground Lumavera 2>&1) || fail "box $n never took the keyboard (exit code $?): $out"
        if [ "$answer" = yes ]; then xdotool key Return; else xdotool key n; fi ;;
    esac
    waitFor 30 closed "$w" || fail "box $n did not close"
  done
  if ! waitFor 60 eval '! kill -0 $pid 2>/dev/null'; then
    fail "still running after its last box (a box more?)"
    kill "$pid" 2>/dev/null
  fi
  wait "$pid"
  local rc=$?
  pid=
  [ $rc -eq 0 ] || fail "exit code $rc"
}
# The two scripts of one uninstall, as the stand-in recorded them.
expectScripts() {  # expectScripts PROGRAM_FOLDER_AS_QUOTED_IN_THE_STOP_SCRIPT
  local args='args: -NoProfile -NonInteractive -ExecutionPolicy Bypass -EncodedCommand <script>'
  local want
  want=$(printf '@@ run\n%s\nscript:\n%s\n@@ end\n@@ run\n%s\nscript:\n%s\n@@ end\n' \
    "$args" "\$d='$1\\';Get-Process | Where-Object { \$_.Path -and \$_.Path.StartsWith(\$d,[StringComparison]::OrdinalIgnoreCase) -and \$_.Id -ne \$PID -and \$_.Path -notlike '*Désinstaller*' } | Stop-Process -Force -ErrorAction SilentlyContinue" \
    "$args" "Remove-Item -Force -ErrorAction SilentlyContinue -LiteralPath (Join-Path ([Environment]::GetFolderPath('Desktop')) 'Lumavera.lnk');Remove-Item -Recurse -Force -ErrorAction SilentlyContinue -LiteralPath (Join-Path ([Environment]::GetFolderPath('Programs')) 'Lumavera')")
  [ "$(records "$root/ps")" = "$want" ] || fail "scripts differ: $(records "$root/ps")"
}
# What Wine cannot show (consoles, the system's error boxes), pinned by the calls the uninstaller
# makes, from its own code on its own thread: the error mode first, and how each program starts.
expectCalls() {
  python3 - "$root/relay.txt" "$(wine cmd /c echo %SystemRoot%\\system32 2>/dev/null | tr -d '\r')" <<'PY' || fail "traced calls differ"
import re, sys
lines = open(sys.argv[1], encoding="utf-8", errors="replace").read().split("\n")
sysdir = sys.argv[2].lower()
ui = base = None
for l in lines:
    m = re.match(r'([0-9a-f]+):trace:loaddll:\w+ Loaded L"(.*)" at ([0-9A-Fa-f]+): native', l)
    if m and m.group(2).endswith("sinstaller Lumavera.exe"):
        ui, base = m.group(1), int(m.group(3), 16)
calls = []
for l in lines:
    c = re.match(r"([0-9a-f]+):Call [\w]+\.(\w+)\((.*)\) ret=([0-9a-f]+)$", l)
    if c and c.group(1) == ui and base <= int(c.group(4), 16) < base + 0x1000000:
        calls.append((c.group(2), c.group(3)))
ok = True
def check(cond, what):
    global ok
    print(("ok    " if cond else "FAIL  ") + what)
    ok = ok and cond
print("traced:", calls)
check(calls[:1] == [("SetErrorMode", "00008001")], "SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX) first")
starts = []
for name, args in calls:
    if name == "CreateProcessW":
        # Each text argument reads: its address, then its text, cut short with "..." when long.
        text = r'(?:\w+ L"((?:[^"\\]|\\.)*)"(?:\.\.\.)?|0+)'
        a = re.fullmatch(text + "," + text + r",\w+,\w+,(\w+),(\w+),(\w+)," + text + r",\w+,\w+", args)
        check(a is not None, "CreateProcessW's arguments read: " + args)
        if a:
            starts.append((a.group(1).replace("\\\\", "\\").lower(), int(a.group(3), 16), int(a.group(4), 16),
                           int(a.group(5), 16), (a.group(6) or "").replace("\\\\", "\\").lower()))
ps = [s for s in starts if s[0].endswith("\\powershell.exe")]
cmd = [s for s in starts if s[0].endswith("\\cmd.exe")]
check(len(starts) == 3 and len(ps) == 2 and len(cmd) == 1, "two PowerShell starts and one clean-up: %r" % starts)
NO_WINDOW, DETACHED, UNICODE_ENV, EXTENDED = 0x08000000, 0x8, 0x400, 0x80000
# Files deeper than 260 characters go to the system in the \\?\ form (Wine has no such limit to
# show it); the others as they are.
deleted = []
for name, args in calls:
    if name == "DeleteFileW":
        m = re.match(r'\w+ L"((?:[^"\\]|\\.)*)', args)
        if m:
            deleted.append(m.group(1).replace("\\\\", "\\"))
verbatim = [t for t in deleted if t.startswith("\\\\?\\")]
check(len(verbatim) > 0 and all(t.lower().startswith("\\\\?\\c:\\lvuninstall\\") for t in verbatim),
      "the deep tree's files are removed in the \\\\?\\ form (%r)" % verbatim[:2])
check(any(t.lower().startswith("c:\\lvuninstall\\") and t.endswith("server.js") for t in deleted),
      "a short path goes as it is (%r)" % deleted[:3])
for exe, inherit, flags, env, cwd in ps:
    check(flags == NO_WINDOW | EXTENDED, "PowerShell: a console without a window, the handle list alone (%#x)" % flags)
for exe, inherit, flags, env, cwd in cmd:
    check(flags == NO_WINDOW | UNICODE_ENV, "clean-up: CREATE_NO_WINDOW without DETACHED_PROCESS, Unicode environment (%#x)" % flags)
    check(inherit == 0, "clean-up: no handle inherited")
    check(env != 0, "clean-up: an environment of its own")
    check(cwd == sysdir, "clean-up: the system folder as working folder (%s)" % cwd)
sys.exit(0 if ok else 1)
PY
}
expectTree() {  # expectTree UNIX_FOLDER < expected listing
  local got want
  got=$(listing "$1")
  want=$(LC_ALL=C sort)
  [ "$got" = "$want" ] || fail "left in $1:"$'\n'"$got"$'\n'"expected:"$'\n'"$want"
}

# What every installation leaves when the library is kept (names as written).
library=$'Lumavera\nLumavera/Config.json\nLumavera/Data\nLumavera/Data/covers\nLumavera/Data/covers/a.jpg'
mediaFiles=$'Films\nFilms/a.mkv\nSeries\nSeries/S1\nSeries/S1/e1.mkv'

inPart() { [ "$part" = all ] || [ "$part" = "$1" ]; }

if inPart boxes; then
scenario=not-installed
dir='C:\lvuninstall\Copie'
u=$(unix "$dir")
mkdir -p "$u"
cp "$uninstaller" "$u/$self"
echo 'keep' >"$u/keep.txt"
regSetRun "\"$dir\\Lumavera.exe\""
run "$dir\\$self" ok
[ ${#heights[@]} -eq 1 ] && notInstalledHeight=${heights[0]}
expectTree "$u" <<<"$self"$'\nkeep.txt'
[ ! -e "$root/ps" ] || fail "PowerShell was started"
regHas "$runKey" Lumavera || fail "the autostart value is gone"

scenario=declined
dir='C:\lvuninstall\Refus\Lumavera'
u=$(unix "$dir")
install "$dir" 'D:\Médias'
before=$(listing "$u")
run "$dir\\$self" no
[ ${#heights[@]} -eq 1 ] && confirmHeight=${heights[0]}
[ "$(listing "$u")" = "$before" ] || fail "files changed"
[ ! -e "$root/ps" ] || fail "PowerShell was started"
regHas "$entryKey" || fail "the uninstall entry is gone"
regHas "$runKey" Lumavera || fail "the autostart value is gone"

scenario=library-kept
dir="C:\\lvuninstall\\O'Neil ’s\\Lumavera"
u=$(unix "$dir")
install "$dir" 'D:\Médias'
deepTree "$u"
regSetRun "\"C:\\LVUNINSTALL\\o'neil ’S\\lumavera\\LUMAVERA.EXE\""
wine reg add "$debugKey" /v RelayInclude /d 'SetErrorMode;SetDefaultDllDirectories;CreateProcessW;MessageBoxW;exit;DeleteFileW' /f >/dev/null 2>&1 ||
  fail "cannot have the calls traced"
relay=1 run "$dir\\$self" yes yes ok
wine reg delete "$debugKey" /v RelayInclude /f >/dev/null 2>&1
expectCalls
if [ ${#heights[@]} -eq 3 ]; then
  libraryHeight=${heights[1]} doneKeptHeight=${heights[2]}
  [ "$confirmHeight" = "${heights[0]}" ] || fail "first box is not the confirmation"
  [ "$libraryHeight" -gt "$confirmHeight" ] || fail "second box is not the library question"
  [ "$doneKeptHeight" -gt "$notInstalledHeight" ] || fail "third box is not the done message"
fi
expectScripts "C:\\lvuninstall\\O''Neil ’’s\\Lumavera"
waitFor 30 gone "$u/$self" || fail "the uninstaller's file stays"
expectTree "$u" <<<"$library"
regHas "$runKey" Lumavera && fail "the autostart value of this folder stays"
regHas "$entryKey" && fail "the uninstall entry stays"

# Characters that the command interpreter expands or interprets, and a neighbour named as the
# path would read with %OS% expanded.
scenario=library-dropped
dir="C:\\lvuninstall\\L%OS%v !OS! ^&()'été"
u=$(unix "$dir")
neighbour="$root/LWindows_NTv !OS! ^&()'été"
mkdir -p "$neighbour"
echo 'voisin' >"$neighbour/keep.txt"
install "$dir" 'D:\Médias'
deepTree "$u"
regSetRun "$dir\\Lumavera.exe"
run "$dir\\$self" yes no ok
if [ ${#heights[@]} -eq 3 ]; then
  [ "${heights[2]}" -lt "$doneKeptHeight" ] || fail "the done message names a library"
fi
waitFor 30 gone "$u" || fail "the program folder stays: $(listing "$u")"
[ -f "$neighbour/keep.txt" ] || fail "the neighbour folder was touched"
regHas "$runKey" Lumavera && fail "the unquoted autostart value of this folder stays"
regHas "$entryKey" && fail "the uninstall entry stays"

fi

if inPart media; then
# Media folders in the program folder survive with their files, in both answers; the product's
# own entries go. An autostart value of a sibling or another folder stays.
for where in inside equal; do
  for answer in no yes; do
    scenario=media-$where-$answer
    dir="C:\\lvuninstall\\Media-$where-$answer\\Lumavera"
    u=$(unix "$dir")
    if [ $where = inside ]; then
      mediaDir="$dir\\Médias"
    else
      mediaDir=$dir
    fi
    install "$dir" "$mediaDir"
    media "$mediaDir"
    if [ $answer = no ]; then
      regSetRun "\"${dir}Old\\Lumavera.exe\""
    else
      regSetRun '"C:\Autre\Lumavera\Lumavera.exe"'
    fi
    run "$dir\\$self" yes $answer ok
    waitFor 30 gone "$u/$self" || fail "the uninstaller's file stays"
    want=
    [ $answer = yes ] && want=$library
    if [ $where = inside ]; then
      want+=$'\n'"Médias"$'\n'"$(sed 's|^|Médias/|' <<<"$mediaFiles")"
    else
      want+=$'\n'"$mediaFiles"$'\nnotes.txt\nextra\nextra/y.bin'
    fi
    expectTree "$u" <<<"$(sed '/^$/d' <<<"$want")"
    regHas "$runKey" Lumavera || fail "the autostart value of another installation is gone"
  done
done

# A media folder stored in a spelling the system rewrites: "Lumavera." is the product folder, where
# the films went. They stay; the rest of the product goes.
scenario=media-dotted
dir='C:\lvuninstall\Pointé\Lumavera'
u=$(unix "$dir")
install "$dir" "$dir\\Lumavera.\\Médias"
media "$dir\\Lumavera\\Médias"
run "$dir\\$self" yes no ok
waitFor 30 gone "$u/$self" || fail "the uninstaller's file stays"
expectTree "$u" <<<$'Lumavera\nLumavera/Médias\n'"$(sed 's|^|Lumavera/Médias/|' <<<"$mediaFiles")"

fi

if inPart spellings; then
# One media folder in the program folder under every name that reaches it: whichever one the
# configuration holds, the films survive and the rest of the product goes. Wine 8 makes no
# junction (FSCTL_SET_REPARSE_POINT is not supported), so the folder link is a Unix symbolic
# link, which Wine resolves as Windows resolves a junction and lists as a plain folder; the
# substituted drive is a drive letter of the prefix naming a folder, which is what subst makes.
base='C:\lvuninstall\Dossier au long nom'
dir="$base\\Lumavera"
u=$(unix "$dir")
for l in l m n o p q r s t u v w; do
  [ -e "$WINEPREFIX/dosdevices/$l:" ] || { drive=$l; break; }
done
ln -s "$(unix "$base")" "$WINEPREFIX/dosdevices/$drive:"
ln -s "$(unix "$base")" "$root/Lien"
install "$dir" "$dir\\Médias"
media "$dir\\Médias"
short=$(wine "$hosttool" short "$dir\\Médias" 2>/dev/null) || fail "no short name for $dir\\Médias"
answer=no
while IFS='|' read -r spelling mediaRoot; do
  scenario="spelling: $spelling"
  install "$dir" "$mediaRoot"
  media "$dir\\Médias"
  run "$dir\\$self" yes $answer ok
  waitFor 30 gone "$u/$self" || fail "the uninstaller's file stays"
  want=
  [ $answer = yes ] && want=$library
  want+=$'\n'"Médias"$'\n'"$(sed 's|^|Médias/|' <<<"$mediaFiles")"
  expectTree "$u" <<<"$(sed '/^$/d' <<<"$want")"
  if [ $answer = no ]; then answer=yes; else answer=no; fi
done <<ROWS
full|$dir\\Médias
short alias ($short)|$short
trailing dot|$base.\\Lumavera\\Médias
mixed case|c:\\LVUNINSTALL\\dossier AU long NOM\\LUMAVERA\\médias
forward slashes|C:/lvuninstall/Dossier au long nom/Lumavera/Médias
long form|\\\\?\\$dir\\Médias
substituted drive|${drive^^}:\\Lumavera\\Médias
folder link|C:\\lvuninstall\\Lien\\Lumavera\\Médias
ROWS
rm -f "$WINEPREFIX/dosdevices/$drive:"
drive=
fi

echo "$failures failure(s)"
[ $failures -eq 0 ]
