#!/usr/bin/env bash
# Installs the Debian packages a group of targets needs, only when one is missing.
# Usage: scripts/deps.sh build|test|bench|fuzz|stress|powershell ...
# powershell also installs PowerShell 7, a .NET tool from NuGet, into build/deps/pwsh. build and
# test need the .NET SDK too: its client fetches Microsoft's WebView2 SDK (cmake/webview2.cmake).
set -euo pipefail
build=(cmake ninja-build g++ zlib1g-dev googletest
       g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
       libz-mingw-w64-dev python3 python3-pil nasm dpkg-dev xz-utils)
test=(wine wine64 xvfb xauth xdotool x11-utils python3-pefile osslsigncode chromium
      imagemagick openssl fonts-noto-color-emoji)
bench=(libarchive-tools unzip 7zip valgrind qemu-user)
fuzz=(clang-16 libclang-rt-16-dev llvm-16)
stress=(stress-ng)
powershell=(libicu72)
want=()
for group in "$@"; do
  case $group in
    build) want+=("${build[@]}") ;;
    test) want+=("${build[@]}" "${test[@]}") ;;
    bench) want+=("${build[@]}" "${bench[@]}") ;;
    fuzz) want+=("${build[@]}" "${fuzz[@]}") ;;
    stress) want+=("${stress[@]}") ;;
    powershell) want+=("${powershell[@]}") ;;
    *) echo "deps.sh: unknown group $group" >&2; exit 2 ;;
  esac
done
missing=()
# Node.js and npm usually come with the machine (not from Debian); take Debian's only when absent.
if [[ " $* " == *" test "* ]] && ! command -v npm >/dev/null; then
  want+=(nodejs npm)
fi
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [[ " $* " == *" build "* || " $* " == *" test "* ]] && ! command -v dotnet >/dev/null; then
  echo "deps.sh: the build needs the .NET SDK (dotnet on PATH), whose NuGet client fetches Microsoft's WebView2 SDK" >&2
  exit 1
fi
if [[ " $* " == *" powershell "* ]] && ! command -v dotnet >/dev/null; then
  echo "deps.sh: the PowerShell tests need the .NET SDK (dotnet on PATH), which installs PowerShell 7 from NuGet" >&2
  exit 1
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
if [[ " $* " == *" powershell "* ]]; then
  pwsh_version=7.6.9
  tools="$(cd "$(dirname "$0")/.." && pwd)/build/deps/pwsh"
  if ! grep -qx "$pwsh_version" "$tools/.version" 2>/dev/null; then
    echo "installing: PowerShell $pwsh_version (dotnet tool)"
    rm -rf "$tools"
    DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 \
      dotnet tool install PowerShell --version "$pwsh_version" --tool-path "$tools" >/dev/null
    echo "$pwsh_version" >"$tools/.version"
  fi
fi
