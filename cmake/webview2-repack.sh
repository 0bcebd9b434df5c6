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

# What the members define and need, across the whole library (a weak external with a default
# still has to come from somewhere the tree chose).
for o in "$work"/members/*.o; do "$nm" "$o"; done >"$work/nm"
awk 'NF == 3 && $2 !~ /^[Uuw]$/ { print $3 }' "$work/nm" | sort -u >"$work/defined"
awk 'NF == 2 && $1 ~ /^[Uw]$/ { print $2 } NF == 3 && $2 == "w" { print $3 }' "$work/nm" | sort -u >"$work/needed"
comm -23 "$work/needed" "$work/defined" | sed 's/^/symbol /' >"$work/found"
for o in "$work"/members/*.o; do
  rm -f "$work/drectve"
  "$objcopy" --dump-section .drectve="$work/drectve" "$o" "$work/dump.o" 2>/dev/null || true
  if [ -f "$work/drectve" ]; then
    # Directives are separated by spaces; a quoted argument keeps its own.
    tr -d '\0' <"$work/drectve" | grep -oE '/[A-Za-z]+(:("[^"]*"|[^ ]*))?' | sed 's/^/directive /' || true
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

for o in "$work"/members/*.o; do
  "$objcopy" --remove-section=.drectve --remove-section='.debug$S' --remove-section='.debug$T' \
    "$o" "$work/clean/$(basename "$o")"
done
rm -f "$out"
"$ar" rcsD "$out" "$work"/clean/*.o
rm -rf "$work"
