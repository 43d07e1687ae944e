#!/usr/bin/env bash
# make windows-zip: talmerix-VERSION-windows-x64.zip in the Windows build folder, for a sysop
# without a build machine: talmerix.exe, the licence and the manual as plain text, both with
# CR LF line ends, and the sample nodelist in a folder of its own, sample\, for a first run. File times are those of SOURCE_DATE_EPOCH when it is set.
# Usage: windows_zip.sh WINDOWS_BUILD_FOLDER
set -euo pipefail
build=$(cd "${1:?usage: windows_zip.sh WINDOWS_BUILD_FOLDER}" && pwd)
cd "$(dirname "$0")/.."
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name=talmerix-$version-windows-x64
staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT

with_crlf() { sed 's/\r*$/\r/'; }
cp "$build/talmerix.exe" "$staging/talmerix.exe"
with_crlf <LICENSE >"$staging/LICENSE.txt"
# The Windows program's own manual, which the Windows build configures.
with_crlf <"$build/doc/talmerix.txt" >"$staging/talmerix.txt"
mkdir "$staging/sample"
cp examples/NODELIST.BBS "$staging/sample/NODELIST.BBS"
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
    touch -d "@$SOURCE_DATE_EPOCH" "$staging"/* "$staging/sample/NODELIST.BBS"
fi
rm -f "$build/$name.zip"
(cd "$staging" &&
    zip -q -X "$build/$name.zip" talmerix.exe LICENSE.txt talmerix.txt sample/NODELIST.BBS)
echo "$build/$name.zip"
