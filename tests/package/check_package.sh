#!/usr/bin/env bash
# Checks the Debian package that make package built: its control fields and file list, a
# conversion run by the programs extracted from it, and lintian.
# Usage: check_package.sh PACKAGE_BUILD_FOLDER
set -euo pipefail

build=$(cd "${1:?usage: check_package.sh PACKAGE_BUILD_FOLDER}" && pwd)
source_folder=$(cd "$(dirname "$0")/../.." && pwd)
version=$(sed -n 's/^project(talmerix VERSION \([0-9.]*\).*/\1/p' "$source_folder/CMakeLists.txt")
package=$build/talmerix_${version}_amd64.deb
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

expect_field() {
    local actual
    actual=$(dpkg-deb --field "$package" "$1")
    [ "$actual" = "$2" ] || fail "field $1 is '$actual', not '$2'"
}

[ -f "$package" ] || { echo "FAIL: no package $package"; exit 1; }

expect_field Package talmerix
expect_field Version "$version"
expect_field Architecture amd64
expect_field Section utils
expect_field Priority optional
dpkg-deb --field "$package" Description | head -1 | grep -q "printable listing" ||
    fail "the description names no listing"
[ "$(dpkg-deb --field "$package" Description | wc -l)" -ge 2 ] || fail "no long description"
# Depends: none for static programs, else the libraries they load.
extracted=$work/root
dpkg -x "$package" "$extracted"
static=1
readelf -l "$extracted/usr/bin/talmerix" | grep -q 'Requesting program interpreter' && static=0
if [ "$static" -eq 1 ]; then
    expect_field Depends ""
else
    dpkg-deb --field "$package" Depends | grep -q 'libc6' || fail "Depends lacks libc6"
fi

expected_files="./usr/bin/talmerix
./usr/libexec/talmerix/talmerix-cmd
./usr/share/doc/talmerix/NODELIST.BBS
./usr/share/doc/talmerix/README.md
./usr/share/doc/talmerix/changelog.gz
./usr/share/doc/talmerix/copyright
./usr/share/man/man1/talmerix.1.gz"
if [ "$static" -eq 1 ]; then
    expected_files="$expected_files
./usr/share/lintian/overrides/talmerix"
fi
actual_files=$(dpkg-deb --contents "$package" | awk '$1 !~ /^d/ {print $NF}' | sort)
[ "$actual_files" = "$(sort <<<"$expected_files")" ] ||
    fail "package files differ:$(diff <(sort <<<"$expected_files") <(echo "$actual_files") || true)"
gzip -t "$extracted/usr/share/man/man1/talmerix.1.gz" || fail "the manual is no gzip file"
zcat "$extracted/usr/share/man/man1/talmerix.1.gz" | grep -q '^\.SH OPTIONS' ||
    fail "the manual has no OPTIONS section"

# A run of the extracted program, with nothing on PATH and no COMSPEC, finds the extracted
# interpreter; without it the start of the staging copy fails.
run_extracted() {
    rm -rf "$work/board" && mkdir "$work/board"
    cp "$source_folder/examples/NODELIST.BBS" "$work/board/"
    set +e
    env -i PATH=/nonexistent "$extracted/usr/bin/talmerix" -C "$work/board" \
        </dev/null >"$work/output" 2>&1
    status=$?
    set -e
}
run_extracted
[ "$status" -eq 0 ] || fail "the extracted talmerix exited with $status: $(cat "$work/output")"
[ -f "$work/board/TALMERIX.BBS" ] || fail "the extracted talmerix wrote no listing"
[ ! -e "$work/board/NODELIST.TMP" ] || fail "the staging file was left"
reference=$work/reference
mkdir "$reference" && cp "$source_folder/examples/NODELIST.BBS" "$reference/"
"$build/src/talmerix" -C "$reference" </dev/null >/dev/null 2>&1 ||
    fail "the build's own talmerix failed"
cmp -s "$work/board/TALMERIX.BBS" "$reference/TALMERIX.BBS" ||
    fail "the extracted talmerix wrote another listing than the build's"
rm "$extracted/usr/libexec/talmerix/talmerix-cmd"
run_extracted
[ "$status" -eq 5 ] || fail "without its interpreter the extracted talmerix exited with $status"

lintian_output=$(lintian --fail-on error "$package" 2>&1) || fail "lintian: $lintian_output"
echo "$lintian_output" | grep -v '^running with root privileges' || true

if [ "$failures" -gt 0 ]; then
    echo "$failures package check(s) failed"
    exit 1
fi
echo "package checks passed: $package"
