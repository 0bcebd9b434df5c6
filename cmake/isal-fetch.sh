#!/usr/bin/env bash
# Fetches Debian 12's source package of ISA-L once into a folder of the build, through apt's signed
# indexes, from the archive this machine's apt already uses, without touching its apt set-up.
# Usage: isal-fetch.sh DEST VERSION DSC_SHA256 ORIG_SHA256
# Leaves DEST/libisal_VERSION.dsc and its tarballs, both pinned hashes checked; a second run with
# the files in place does nothing (and needs no network).
set -euo pipefail
dest=$1 version=$2 dscSum=$3 origSum=$4
upstream=${version%-*}
dsc=libisal_$version.dsc
orig=libisal_$upstream.orig.tar.xz

check() {
  [ -f "$dest/$dsc" ] && [ -f "$dest/$orig" ] &&
    echo "$dscSum  $dest/$dsc" | sha256sum --quiet -c - 2>/dev/null &&
    echo "$origSum  $dest/$orig" | sha256sum --quiet -c - 2>/dev/null
}
check && exit 0

# The machine's own entry for Debian 12's main archive; the source index is asked of the same one.
uri=$(apt-get indextargets --no-release-info --format '$(REPO_URI)' \
        'Release: bookworm' 'Component: main' 'Target-Of: deb' 2>/dev/null | head -n 1)
if [ -z "$uri" ]; then
  echo "isal-fetch: apt has no entry for Debian 12 (bookworm) main" >&2
  exit 1
fi
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
signed=""
[ -f "$keyring" ] && signed="[signed-by=$keyring] "

apt=$dest/apt
rm -rf "$apt" "$dest/incoming"
mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$dest/incoming"
echo "deb-src $signed$uri bookworm main" >"$apt/src.list"
opts=(-q -o "Dir::Etc::sourcelist=$apt/src.list" -o Dir::Etc::sourceparts=- -o "Dir::State::Lists=$apt/lists"
      -o "Dir::Cache=$apt/cache")
apt-get "${opts[@]}" update >"$apt/update.log" 2>&1 || { cat "$apt/update.log" >&2; exit 1; }
(cd "$dest/incoming" && apt-get "${opts[@]}" source --download-only "libisal=$version") \
  >"$apt/source.log" 2>&1 || { cat "$apt/source.log" >&2; exit 1; }
mv "$dest/incoming"/* "$dest/"
rm -rf "$dest/incoming" "$apt"
if ! check; then
  echo "isal-fetch: libisal $version does not match the pinned SHA-256 sums" >&2
  sha256sum "$dest/$dsc" "$dest/$orig" >&2 || true
  rm -f "$dest/$dsc" "$dest/$orig"
  exit 1
fi
