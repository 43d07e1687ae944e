#!/usr/bin/env bash
# Whole runs of the arm64 build under qemu-aarch64-static beside the x86-64 build: the sample's
# listing and redirected transcript byte for byte the same, and a missing nodelist ending in
# "File not found" (53). Under the emulator a program's own path is the emulator's, so the
# interpreter is named through COMSPEC: a wrapper that starts the arm64 talmerix-cmd under it.
# Usage: check_arm64.sh ARM64_BUILD_FOLDER X86_64_BUILD_FOLDER
set -euo pipefail

usage="usage: check_arm64.sh ARM64_BUILD_FOLDER X86_64_BUILD_FOLDER"
arm64_build=$(cd "${1:?$usage}" && pwd)
native_build=$(cd "${2:?$usage}" && pwd)
source_folder=$(cd "$(dirname "$0")/../.." && pwd)
qemu=$(command -v qemu-aarch64-static) ||
    { echo "FAIL: no qemu-aarch64-static (package qemu-user-static)"; exit 1; }
# shellcheck source=../checks.sh
. "$source_folder/tests/checks.sh"

for program in talmerix talmerix-cmd; do
    file -b "$arm64_build/src/$program" | grep -q 'ARM aarch64.*static' ||
        fail "$program is no static arm64 program: $(file -b "$arm64_build/src/$program")"
done

wrapper=$work/talmerix-cmd-arm64
printf '#!/bin/sh\nexec "%s" "%s" "$@"\n' "$qemu" "$arm64_build/src/talmerix-cmd" >"$wrapper"
chmod +x "$wrapper"

# run NAME COMMAND...: a run in a board folder of its own with the sample, output redirected.
run() {
    local name=$1
    shift
    mkdir "$work/$name"
    cp "$source_folder/examples/NODELIST.BBS" "$work/$name/"
    set +e
    (cd "$work/$name" && "$@" </dev/null >"$work/$name.transcript" 2>&1)
    status=$?
    set -e
}

run native env -u COMSPEC "$native_build/src/talmerix"
[ "$status" -eq 0 ] || fail "the x86-64 run exited with $status"
run arm64 env COMSPEC="$wrapper" "$qemu" "$arm64_build/src/talmerix"
[ "$status" -eq 0 ] || fail "the arm64 run exited with $status: $(cat "$work/arm64.transcript")"
cmp "$work/native/TALMERIX.BBS" "$work/arm64/TALMERIX.BBS" || fail "the listings differ"
cmp "$work/native.transcript" "$work/arm64.transcript" || fail "the transcripts differ"
[ ! -e "$work/arm64/NODELIST.TMP" ] || fail "the arm64 run left the staging file"

run missing env COMSPEC="$wrapper" sh -c 'rm NODELIST.BBS && exec "$0" "$1"' "$qemu" \
    "$arm64_build/src/talmerix"
[ "$status" -eq 53 ] || fail "without a nodelist the arm64 run exited with $status, not 53"
grep -q 'File not found' "$work/missing.transcript" || fail "no 'File not found' report"

end_checks arm64 "arm64 checks passed: the same listing and transcript as the x86-64 build's"
