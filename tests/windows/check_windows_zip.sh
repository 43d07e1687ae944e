#!/usr/bin/env bash
# Checks the zip of make windows-zip: its files, the program the build made, text files with
# CR LF line ends only, a manual of the Windows program, and the sample nodelist that the
# manual's first run converts.
# Usage: check_windows_zip.sh WINDOWS_BUILD_FOLDER
set -euo pipefail
build=$(cd "${1:?usage: check_windows_zip.sh WINDOWS_BUILD_FOLDER}" && pwd)
source_folder=$(cd "$(dirname "$0")/../.." && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
archive=$build/talmerix-$version-windows-x64.zip
# shellcheck source=../checks.sh
. "$source_folder/tests/checks.sh"

[ -f "$archive" ] || { echo "FAIL: no $archive"; exit 1; }
python3 -m zipfile -e "$archive" "$work/unpacked"
names=$(cd "$work/unpacked" && find . -type f | sort)
[ "$names" = "$(printf './LICENSE.txt\n./sample/NODELIST.BBS\n./talmerix.exe\n./talmerix.txt')" ] ||
    fail "the zip holds: $names"
cmp -s "$work/unpacked/sample/NODELIST.BBS" "$source_folder/examples/NODELIST.BBS" ||
    fail "sample/NODELIST.BBS is not the sample nodelist"
cmp -s "$work/unpacked/talmerix.exe" "$build/talmerix.exe" || fail "another talmerix.exe"
for text in LICENSE.txt talmerix.txt; do
    file=$work/unpacked/$text
    [ -s "$file" ] || fail "$text is empty"
    lines=$(wc -l <"$file")
    [ "$(grep -c $'\r$' "$file")" -eq "$lines" ] || fail "$text has lines without CR LF"
    ! grep -q $'\b\|\e' "$file" || fail "$text holds overstrikes or escape sequences"
done
grep -q 'MIT License' "$work/unpacked/LICENSE.txt" || fail "LICENSE.txt is not the MIT licence"
manual=$work/unpacked/talmerix.txt
grep -q 'EXIT STATUS' "$manual" || fail "talmerix.txt is not the manual"
grep -q "talmerix $version for Windows" "$manual" || fail "talmerix.txt is not the manual of $version"
# The Windows program's manual: its fallback interpreter, its paths, a batch example.
for expected in 'cmd\.exe' 'COMSPEC' 'C:\\BBS' 'exit /b' 'talmerix -C sample'; do
    grep -q "$expected" "$manual" || fail "talmerix.txt does not name $expected"
done
for linux_only in 'talmerix-cmd' '/usr/' '/dev/null' '#!/bin/sh' 'man talmerix' 'SIGKILL' 'crontab'; do
    ! grep -qF "$linux_only" "$manual" || fail "talmerix.txt names $linux_only"
done
! grep -qE '@[A-Z_]+@' "$manual" || fail "talmerix.txt holds a name the build did not fill in"

end_checks "Windows zip" "Windows zip checks passed: $archive"
