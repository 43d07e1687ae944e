#!/usr/bin/env bash
# Checks the Debian package that make package built: its control fields and file list, the
# hardening of its programs, a conversion run by the programs extracted from it (on amd64),
# that a second build gave the same bytes, and lintian.
# Usage: check_package.sh PACKAGE_BUILD_FOLDER [ARCH [SECOND_PACKAGE_BUILD_FOLDER]]
set -euo pipefail

usage="usage: check_package.sh PACKAGE_BUILD_FOLDER [ARCH [SECOND_PACKAGE_BUILD_FOLDER]]"
build=$(cd "${1:?$usage}" && pwd)
architecture=${2:-amd64}
second_build=${3:-}
source_folder=$(cd "$(dirname "$0")/../.." && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
package_name=talmerix_${version}_${architecture}.deb
package=$build/$package_name
# shellcheck source=../checks.sh
. "$source_folder/tests/checks.sh"

expect_field() {
    local actual
    actual=$(dpkg-deb --field "$package" "$1")
    [ "$actual" = "$2" ] || fail "field $1 is '$actual', not '$2'"
}

[ -f "$package" ] || { echo "FAIL: no package $package"; exit 1; }

expect_field Package talmerix
expect_field Version "$version"
expect_field Architecture "$architecture"
expect_field Section utils
expect_field Priority optional
# Every tool's whole output is taken before it is looked at: a reader that stops at its first
# match would leave the tool to die of SIGPIPE, which pipefail counts as a failure.
description=$(dpkg-deb --field "$package" Description)
grep -q "printable listing" <<<"${description%%$'\n'*}" || fail "the description names no listing"
[ "$(wc -l <<<"$description")" -ge 2 ] || fail "no long description"
# Depends: none for static programs, else the libraries they load.
extracted=$work/root
dpkg -x "$package" "$extracted"
static=1
program_headers=$(readelf -lW "$extracted/usr/bin/talmerix")
grep -q 'Requesting program interpreter' <<<"$program_headers" && static=0
if [ "$static" -eq 1 ]; then
    expect_field Depends ""
else
    grep -q 'libc6' <<<"$(dpkg-deb --field "$package" Depends)" || fail "Depends lacks libc6"
fi

expected_files="./usr/bin/talmerix
./usr/lib/systemd/system/talmerix@.path
./usr/lib/systemd/system/talmerix@.service
./usr/lib/systemd/system/talmerix@.timer
./usr/libexec/talmerix/talmerix-cmd
./usr/share/doc/talmerix/NODELIST.BBS
./usr/share/doc/talmerix/README.md.gz
./usr/share/doc/talmerix/changelog.gz
./usr/share/doc/talmerix/copyright
./usr/share/man/man1/talmerix-cmd.1.gz
./usr/share/man/man1/talmerix.1.gz"
if [ "$static" -eq 1 ]; then
    expected_files="$expected_files
./usr/share/lintian/overrides/talmerix"
fi
actual_files=$(dpkg-deb --contents "$package" | awk '$1 !~ /^d/ {print $NF}' | sort)
[ "$actual_files" = "$(sort <<<"$expected_files")" ] ||
    fail "package files differ:$(diff <(sort <<<"$expected_files") <(echo "$actual_files") || true)"
for page in talmerix.1 talmerix-cmd.1; do
    gzip -t "$extracted/usr/share/man/man1/$page.gz" || fail "the manual $page is no gzip file"
    grep -q '^\.SH EXIT STATUS' <<<"$(zcat "$extracted/usr/share/man/man1/$page.gz")" ||
        fail "the manual $page has no EXIT STATUS section"
done

grep -qx 'ExecStart=/usr/bin/talmerix -C %f' "$extracted/usr/lib/systemd/system/talmerix@.service" ||
    fail "the systemd service does not start the packaged program"
grep -qx 'License: Expat' "$extracted/usr/share/doc/talmerix/copyright" ||
    fail "the copyright file names no Expat licence"
zcat "$extracted/usr/share/doc/talmerix/README.md.gz" | cmp -s - "$source_folder/README.md" ||
    fail "the compressed README is not the README"

# Hardening, from the programs' headers: position-independent, relocations read-only and bound
# at start, a stack that cannot run code; from the build's objects, which the package strips
# of symbols: the stack protector. A static program is position-independent only where the C
# library has the start code for it (armhf's has none); it then has no dynamic section either,
# so nothing to bind later.
position_independent=1
if [ "$static" -eq 1 ] && ! grep -qx 'TALMERIX_STATIC_PIE_LINK:INTERNAL=1' "$build/CMakeCache.txt"
then
    position_independent=0
fi
for program in usr/bin/talmerix usr/libexec/talmerix/talmerix-cmd; do
    file=$extracted/$program
    header=$(readelf -hW "$file")
    dynamic=$(readelf -dW "$file")
    segments=$(readelf -lW "$file")
    if [ "$position_independent" -eq 1 ]; then
        grep -Eq 'Type: +DYN' <<<"$header" || fail "$program is not position-independent"
        grep -Eq 'FLAGS_1.*PIE' <<<"$dynamic" || fail "$program has no PIE flag"
        grep -Eq '\(FLAGS\).*BIND_NOW' <<<"$dynamic" || fail "$program is not bound at start"
    else
        grep -q 'no dynamic section' <<<"$dynamic" || fail "$program loads at run time"
    fi
    grep -q GNU_RELRO <<<"$segments" || fail "$program has no read-only relocations"
    grep -Eq 'GNU_STACK.* RW +0x' <<<"$segments" || fail "$program has an executable stack"
done
objects=$(find "$build/src" -name '*.o')
# shellcheck disable=SC2086
undefined=$(readelf -sW $objects | awk '$7 == "UND" {print $8}' | sort -u)
grep -qx '__stack_chk_fail' <<<"$undefined" || fail "the programs are built without stack protector"
# The checked calls themselves show only where a size is unknown at compile time, so the
# flag is read from how each of the programs' sources was compiled (those under the tree's src/,
# not the tests or a GoogleTest built with them).
unfortified=$(python3 - "$build/compile_commands.json" "$source_folder/src" <<'PY'
import json, os, re, sys
sources = os.path.realpath(sys.argv[2]) + os.sep
for entry in json.load(open(sys.argv[1])):
    command = entry.get("command", " ".join(entry.get("arguments", [])))
    if os.path.realpath(entry["file"]).startswith(sources) and not (
        re.search(r"-D_FORTIFY_SOURCE=[23]\b", command) and re.search(r"-O[23s]\b", command)
    ):
        print(entry["file"])
PY
) || fail "the compile commands cannot be read"
[ -z "$unfortified" ] || fail "built without _FORTIFY_SOURCE: $unfortified"

if [ -n "$second_build" ]; then
    cmp "$package" "$second_build/$package_name" ||
        fail "a second build from the same commit gave another package"
fi

lintian_output=$(lintian --fail-on error,warning "$package" 2>&1) || fail "lintian: $lintian_output"
echo "$lintian_output" | grep -v '^running with root privileges' || true

if [ "$architecture" != "$(dpkg --print-architecture)" ]; then
    end_checks package "package checks passed (programs not run on this machine): $package"
fi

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

end_checks package "package checks passed: $package"
