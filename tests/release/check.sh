#!/usr/bin/env bash
# Release checks: two clean builds of the same sources and payload, in two different folders,
# give byte-identical programs; and with a signing certificate set, both programs come out
# Authenticode-signed, the installer carrying the signed uninstaller; a folder or zip payload is
# embedded as given; the settings that cannot be built stop the configure.
# Usage: check.sh SOURCE_DIR WORK_DIR [PART]
#   PART: reproducible (the two clean builds compared) or signed (the rest, from a clean signed
#   build of its own); both by default. Two tests, so that their builds run side by side.
set -euo pipefail
src=$1
work=$2
part=${3:-all}
rm -rf "$work"
mkdir -p "$work"

build() {
  cmake -S "$src" -B "$1" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw.cmake" \
    -DCMAKE_BUILD_TYPE=MinSizeRel "${@:2}" >/dev/null
  cmake --build "$1" --target LumaveraSetup Desinstaller >/dev/null
}

if [ "$part" = all ] || [ "$part" = reproducible ]; then
  build "$work/a"
  build "$work/b-elsewhere"
  for exe in LumaveraSetup.exe Desinstaller.exe; do
    cmp "$work/a/bin/$exe" "$work/b-elsewhere/bin/$exe" || { echo "FAIL: $exe differs between two clean builds"; exit 1; }
  done
  echo "reproducible: both programs byte-identical across two clean builds"
fi
if [ "$part" = reproducible ]; then
  rm -rf "$work"
  exit 0
fi

# A throwaway self-signed code-signing certificate, its password in a file of its own.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Orvandel test signing" \
  -addext "extendedKeyUsage=codeSigning" -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
printf 'test-only-password' > "$work/pass"
openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" -passout file:"$work/pass" \
  -out "$work/sign.p12"

# Signed, with a three-part version: 3.2.1 is 3.2.1.0 in the fixed part and the manifest.
build "$work/signed" -DLV_SIGN_PKCS12="$work/sign.p12" -DLV_SIGN_PASSFILE="$work/pass" -DLV_VERSION=3.2.1
cp "$work/signed/setup/payload/payload.zip" "$work/sample.zip"  # the sample product, packed
verify() {
  for exe in LumaveraSetup.exe Desinstaller.exe; do
    osslsigncode verify -CAfile "$1" -in "$work/signed/bin/$exe" >"$work/verify-$exe.log" 2>&1 \
      || { cat "$work/verify-$exe.log"; echo "FAIL: $exe signature does not verify against $1"; exit 1; }
    grep -q "Signature verification: ok" "$work/verify-$exe.log" || { cat "$work/verify-$exe.log"; exit 1; }
  done
}
verify "$work/cert.pem"
/usr/bin/python3 "$src/tests/pe/check_pe.py" --version 3.2.1 --publisher Orvandel \
  --setup "$work/signed/bin/LumaveraSetup.exe" --uninstaller "$work/signed/bin/Desinstaller.exe" \
  || { echo "FAIL: the version 3.2.1 as built"; exit 1; }
/usr/bin/python3 - "$work/signed/bin/LumaveraSetup.exe" "$work/signed/bin/Desinstaller.exe" <<'PY'
import sys
setup, uninst = (open(p, "rb").read() for p in sys.argv[1:3])
if uninst not in setup:
    sys.exit("FAIL: the installer does not carry the signed uninstaller")
PY
grep -q 'test-only-password' "$work/signed/CMakeCache.txt" && { echo "FAIL: password in the build cache"; exit 1; }
echo "signed: both signatures verify; the installer carries the signed uninstaller"

# A new certificate and password at the same paths: both programs are signed again with it.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Orvandel renewed signing" \
  -addext "extendedKeyUsage=codeSigning" -keyout "$work/key.pem" -out "$work/cert2.pem" 2>/dev/null
printf 'another-test-password' > "$work/pass"
openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert2.pem" -passout file:"$work/pass" \
  -out "$work/sign.p12"
cmake --build "$work/signed" --target LumaveraSetup Desinstaller >/dev/null
verify "$work/cert2.pem"
echo "signed again: a new certificate at the same path signs both programs"

# A folder payload as a maker gives it, with names a build system could misread, built for real:
# the installer embeds exactly its entries, each change packs it again, and a name Windows cannot
# hold stops the build with the entry named.
product=$work/product
cp -r "$work/signed/stub/product" "$product"
for n in 'a;b.txt' '$HOME.txt' '#x.txt' '100%.txt' '[z].txt' 'deux mots.txt'; do
  printf '%s' "$n" >"$product/Lumavera/$n"
done
embedded() {
  /usr/bin/python3 - "$product" "$work/signed/setup/payload/payload.zip" "$work/signed/bin/LumaveraSetup.exe" "$1" <<'PY'
import os, sys, zipfile
root, payload, setup, what = sys.argv[1:5]
want = set()
for d, dirs, files in os.walk(root):
    rel = os.path.relpath(d, root)
    want |= {("" if rel == "." else rel + "/") + n + "/" for n in dirs}
    want |= {("" if rel == "." else rel + "/") + n for n in files}
got = set(zipfile.ZipFile(payload).namelist())
if got != want:
    sys.exit(f"FAIL: {what}: the payload holds {sorted(got ^ want)} otherwise than the folder")
data = open(payload, "rb").read()
if data not in open(setup, "rb").read():
    sys.exit(f"FAIL: {what}: the installer does not carry payload.zip")
PY
}
build "$work/signed" -DLV_PAYLOAD="$product"
embedded "names with ; \$ # % [ and a space"
step() {  # WHAT CHANGE...: the change gives another payload, embedded
  local before
  before=$(sha256sum <"$work/signed/setup/payload/payload.zip")
  "${@:2}"
  cmake --build "$work/signed" --target LumaveraSetup >/dev/null
  [ "$(sha256sum <"$work/signed/setup/payload/payload.zip")" != "$before" ] \
    || { echo "FAIL: $1: payload.zip did not change"; exit 1; }
  embedded "$1"
}
step "a file deleted" rm "$product/Lumavera/#x.txt"
step "a file renamed in letter case" mv "$product/Lumavera/README.md" "$product/Lumavera/readme.md"
step "an empty folder added" mkdir "$product/Lumavera/vide"
touch "$product/CON" "$product/Lumavera/back\\slash.txt"
if cmake --build "$work/signed" --target LumaveraSetup >"$work/refused.log" 2>&1; then
  echo "FAIL: a payload with CON built"; exit 1
fi
grep -q '^  CON: .*device name' "$work/refused.log" && grep -q '^  Lumavera/back\\slash.txt: .*backslash' "$work/refused.log" \
  || { cat "$work/refused.log"; echo "FAIL: the refusal does not name each entry"; exit 1; }
echo "payload: a folder with ; \$ # % [ names built and embedded; delete, case rename, empty folder each packed again; CON refused"

# The same product as a zip is embedded byte for byte; an empty LV_PAYLOAD goes back to the sample.
rm "$product/CON" "$product/Lumavera/back\\slash.txt"
/usr/bin/python3 "$src/tools/pack-payload.py" "$product" "$work/product.zip"
build "$work/signed" -DLV_PAYLOAD="$work/product.zip"
cmp "$work/product.zip" "$work/signed/setup/payload/payload.zip" || { echo "FAIL: the given zip was not taken as it is"; exit 1; }
embedded "the product as a zip"
build "$work/signed" -DLV_PAYLOAD=
cmp "$work/sample.zip" "$work/signed/setup/payload/payload.zip" \
  || { echo "FAIL: an empty LV_PAYLOAD did not bring the sample back"; exit 1; }
echo "payload: a zip embedded as given; an empty LV_PAYLOAD brings the sample back"

# A version the block cannot hold stops the configure, saying what is accepted.
if cmake -S "$src" -B "$work/badversion" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw.cmake" \
     -DLV_VERSION=3.02 >"$work/badversion.log" 2>&1; then
  echo "FAIL: LV_VERSION=3.02 configured"; exit 1
fi
grep -q "give 2 to 4 numbers separated by dots" "$work/badversion.log" \
  || { cat "$work/badversion.log"; echo "FAIL: the refusal does not say what is accepted"; exit 1; }
echo "version: 3.2.1 built as 3.2.1.0; 3.02 refused at configure"

# A misspelt setting, and values the programs' texts or the page's link cannot carry: the
# configure stops, naming the setting (and how to drop a name that is no setting).
for row in "LV_PAYLAOD=/x|LV_PAYLAOD: no setting of this build|CMAKE_ARGS='-ULV_PAYLAOD'" \
           "LV_PUBLISHER=Studio \"Nord\"|LV_PUBLISHER is|double quote" \
           "LV_PUBLISHER_URL=javascript:alert(1)//|LV_PUBLISHER_URL is|http:// or https://"; do
  IFS='|' read -r setting said also <<<"$row"
  if cmake -S "$src" -B "$work/badsetting" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw.cmake" \
       "-D$setting" >"$work/badsetting.log" 2>&1; then
    echo "FAIL: -D$setting configured"; exit 1
  fi
  tr -s ' \n' ' ' <"$work/badsetting.log" | grep -qF "$said" && tr -s ' \n' ' ' <"$work/badsetting.log" | grep -qF "$also" \
    || { cat "$work/badsetting.log"; echo "FAIL: -D$setting: the refusal does not say '$said' and '$also'"; exit 1; }
  rm -rf "$work/badsetting"
done
echo "settings: a misspelt name, a quote in the publisher and a javascript: URL each stop the configure"

# Another publisher URL than the page's link: the configure stops, naming the line and the change.
if cmake -S "$src" -B "$work/badurl" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw.cmake" \
     -DLV_PUBLISHER_URL=https://exemple.ca/ >"$work/badurl.log" 2>&1; then
  echo "FAIL: a publisher URL the page does not carry configured"; exit 1
fi
line=$(grep -n 'data-url="https://orvandel.ca/"' "$src/setup/page/index.html" | cut -d: -f1)
tr -s ' \n' ' ' <"$work/badurl.log" | grep -q "index.html, line $line, change data-url=\"https://orvandel.ca/\" to data-url=\"https://exemple.ca/\"" \
  || { cat "$work/badurl.log"; echo "FAIL: the refusal does not say what to change"; exit 1; }
echo "publisher URL: a URL the page lacks names the line and the attribute to change"
rm -rf "$work"
