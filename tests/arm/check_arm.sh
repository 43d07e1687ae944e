#!/usr/bin/env bash
# Whole runs of an ARM build under qemu-user-static beside the x86-64 build: the sample's
# listing and redirected transcript byte for byte the same, and a missing nodelist ending in
# "File not found" (53). Under the emulator a program's own path is the emulator's, so the
# interpreter is named through COMSPEC: a wrapper that starts the ARM talmerix-cmd under it.
# Usage: check_arm.sh arm64|armhf ARM_BUILD_FOLDER X86_64_BUILD_FOLDER
set -euo pipefail

usage="usage: check_arm.sh arm64|armhf ARM_BUILD_FOLDER X86_64_BUILD_FOLDER"
architecture=${1:?$usage}
arm_build=$(cd "${2:?$usage}" && pwd)
native_build=$(cd "${3:?$usage}" && pwd)
source_folder=$(cd "$(dirname "$0")/../.." && pwd)
# The emulator and how file(1) names a program of the system.
case $architecture in
arm64) emulator=qemu-aarch64-static kind='ARM aarch64' ;;
armhf) emulator=qemu-arm-static kind='32-bit LSB.*ARM, EABI5' ;;
*) echo "$usage"; exit 2 ;;
esac
qemu=$(command -v "$emulator") ||
    { echo "FAIL: no $emulator (package qemu-user-static)"; exit 1; }
# shellcheck source=../checks.sh
. "$source_folder/tests/checks.sh"

for program in talmerix talmerix-cmd; do
    kind_of_file=$(file -b "$arm_build/src/$program")
    grep -q "$kind.*static" <<<"$kind_of_file" ||
        fail "$program is no static $architecture program: $kind_of_file"
done

wrapper=$work/talmerix-cmd-$architecture
printf '#!/bin/sh\nexec "%s" "%s" "$@"\n' "$qemu" "$arm_build/src/talmerix-cmd" >"$wrapper"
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
run arm env COMSPEC="$wrapper" "$qemu" "$arm_build/src/talmerix"
[ "$status" -eq 0 ] || fail "the $architecture run exited with $status: $(cat "$work/arm.transcript")"
cmp "$work/native/TALMERIX.BBS" "$work/arm/TALMERIX.BBS" || fail "the listings differ"
cmp "$work/native.transcript" "$work/arm.transcript" || fail "the transcripts differ"
[ ! -e "$work/arm/NODELIST.TMP" ] || fail "the $architecture run left the staging file"

run missing env COMSPEC="$wrapper" sh -c 'rm NODELIST.BBS && exec "$0" "$1"' "$qemu" \
    "$arm_build/src/talmerix"
[ "$status" -eq 53 ] || fail "without a nodelist the $architecture run exited with $status, not 53"
grep -q 'File not found' "$work/missing.transcript" || fail "no 'File not found' report"

end_checks "$architecture" \
    "$architecture checks passed: the same listing and transcript as the x86-64 build's"
