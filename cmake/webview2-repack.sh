#!/usr/bin/env bash
# Re-packs Microsoft's WebView2LoaderStatic.lib for GNU ld, after checking that every symbol it
# needs from outside and every linker directive it carries is one the tree has accounted for.
# Usage: webview2-repack.sh IN.lib OUT.a ALLOWED OBJCOPY AR NM
# ALLOWED: lines "symbol NAME" and "directive TEXT" (text as the .drectve holds it); others are
# comments. Fails naming each symbol or directive not listed, and each listed one no longer
# there, so that a new SDK version can never be half-resolved by whatever MinGW happens to hold.
set -euo pipefail
in=$1 out=$2 allowed=$3 objcopy=$4 ar=$5 nm=$6
work=$out.d
rm -rf "$work" && mkdir -p "$work/members" "$work/clean"

# The members' names are paths (folders made first, for ar to write them); each is renamed by
# its place in the archive, so that the new one keeps the order.
mapfile -t members < <("$ar" t "$in")
[ "$(printf '%s\n' "${members[@]}" | sort | uniq -d)" = "" ] || { echo "webview2-repack: members share a name" >&2; exit 1; }
mkdir -p "$work/x"
for m in "${members[@]}"; do mkdir -p "$work/x/$(dirname "$m")"; done
(cd "$work/x" && "$ar" x "$in")
i=0
for m in "${members[@]}"; do
  i=$((i + 1))
  mv "$work/x/$m" "$work/members/$(printf '%02d' $i)-$(basename "$m" .obj).o"
done
rm -rf "$work/x"

# Each member's symbols, linker directives and copy without them and without the debug sections,
# every member at once: two of them hold so many sections that each tool takes seconds over one.
scan() {  # scan MEMBER.o: MEMBER.o.nm, MEMBER.o.drectve (when it has one), clean/MEMBER.o
  "$nm" "$1" >"$1.nm"
  # A member without directives has nothing to dump: objcopy says so and copies it all the same.
  "$objcopy" --dump-section .drectve="$1.drectve" --remove-section=.drectve \
    --remove-section='.debug$S' --remove-section='.debug$T' "$1" "$work/clean/$(basename "$1")" 2>/dev/null
}
scans=()
for o in "$work"/members/*.o; do
  scan "$o" &
  scans+=($!)
done
for p in "${scans[@]}"; do wait "$p"; done

# What the members define and need, across the whole library (a weak external with a default
# still has to come from somewhere the tree chose).
for o in "$work"/members/*.o; do cat "$o.nm"; done >"$work/nm"
awk 'NF == 3 && $2 !~ /^[Uuw]$/ { print $3 }' "$work/nm" | sort -u >"$work/defined"
awk 'NF == 2 && $1 ~ /^[Uw]$/ { print $2 } NF == 3 && $2 == "w" { print $3 }' "$work/nm" | sort -u >"$work/needed"
comm -23 "$work/needed" "$work/defined" | sed 's/^/symbol /' >"$work/found"
for o in "$work"/members/*.o; do
  if [ -f "$o.drectve" ]; then
    # Directives are separated by spaces; a quoted argument keeps its own.
    tr -d '\0' <"$o.drectve" | grep -oE '/[A-Za-z]+(:("[^"]*"|[^ ]*))?' | sed 's/^/directive /' || true
  fi
done | sort -u >>"$work/found"
sort -u -o "$work/found" "$work/found"
{ grep -E '^(symbol|directive) ' "$allowed" || true; } | sed 's/[[:space:]]*$//' | sort -u >"$work/allowed"
unlisted=$(comm -23 "$work/found" "$work/allowed")
gone=$(comm -13 "$work/found" "$work/allowed")
if [ -n "$unlisted$gone" ]; then
  [ -n "$unlisted" ] && { echo "webview2-repack: $(basename "$in") needs what $(basename "$allowed") does not list:"; echo "$unlisted"; } >&2
  [ -n "$gone" ] && { echo "webview2-repack: $(basename "$allowed") lists what $(basename "$in") no longer has:"; echo "$gone"; } >&2
  exit 1
fi

rm -f "$out"
"$ar" rcsD "$out" "$work"/clean/*.o
rm -rf "$work"
