#!/usr/bin/env bash
# Fetches Microsoft's WebView2 SDK (the NuGet package Microsoft.Web.WebView2) once into a folder
# of the build with the .NET SDK's own client, and checks the kept .nupkg against the SHA-512
# pinned in the tree (not the client's own .nupkg.sha512, which only repeats what was served).
# Usage: webview2-fetch.sh DEST VERSION NUPKG_SHA512_BASE64
# Leaves DEST/microsoft.web.webview2/VERSION unpacked; a second run with the package in place
# and matching does nothing (and needs no network).
set -euo pipefail
dest=$1 version=$2 sum=$3
pkg=$dest/microsoft.web.webview2/$version
nupkg=$pkg/microsoft.web.webview2.$version.nupkg

# NuGet's own notation of a package's hash: SHA-512, in base64.
sha512() {
  python3 -c 'import base64, hashlib, sys; print(base64.b64encode(hashlib.sha512(open(sys.argv[1], "rb").read()).digest()).decode())' "$1"
}
check() {
  [ -f "$nupkg" ] && [ -f "$pkg/build/native/include/WebView2.h" ] && [ "$(sha512 "$nupkg")" = "$sum" ]
}
check && exit 0

if ! command -v dotnet >/dev/null; then
  echo "webview2-fetch: Microsoft's WebView2 SDK comes from NuGet through the .NET SDK (dotnet on PATH), which is missing" >&2
  exit 1
fi
# A throwaway project that only downloads the package, for the target framework of the SDK
# installed here (PackageDownload needs one, and takes no dependency of the package).
tfm=net$(dotnet --version | cut -d. -f1,2)
proj=$dest/restore
rm -rf "$proj" "$pkg"
mkdir -p "$proj"
cat >"$proj/fetch.csproj" <<XML
<Project Sdk="Microsoft.NET.Sdk">
  <PropertyGroup><TargetFramework>$tfm</TargetFramework></PropertyGroup>
  <ItemGroup><PackageDownload Include="Microsoft.Web.WebView2" Version="[$version]" /></ItemGroup>
</Project>
XML
DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1 \
  dotnet restore "$proj/fetch.csproj" --packages "$dest" >"$proj/restore.log" 2>&1 ||
  { cat "$proj/restore.log" >&2; exit 1; }
rm -rf "$proj"
if ! check; then
  echo "webview2-fetch: Microsoft.Web.WebView2 $version does not match the pinned SHA-512" >&2
  [ -f "$nupkg" ] && sha512 "$nupkg" >&2
  rm -rf "$pkg"
  exit 1
fi
