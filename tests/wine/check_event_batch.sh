#!/usr/bin/env bash
# The event batch file of the Windows manual, taken from the manual's source as printed there,
# run under wine beside another run that converts a 1,000,000-line nodelist: whenever it
# starts, it leaves no copy behind and never puts one back over that run's listing. On its
# own, it keeps the last good listing when its run fails.
# Usage: check_event_batch.sh WINE TALMERIX_EXE, with WINEPREFIX set and its server up
set -euo pipefail

usage="usage: check_event_batch.sh WINE TALMERIX_EXE"
wine=${1:?$usage}
program=$(realpath "${2:?$usage}")
source_folder=$(cd "$(dirname "$0")/../.." && pwd)
manual=$source_folder/doc/talmerix-windows.txt.in
# shellcheck source=../checks.sh
. "$source_folder/tests/checks.sh"

windows_path() { echo "Z:$1" | tr / '\\'; }

# event_batch BOARD [PROGRAM]: the batch file with CR LF, working in BOARD and calling the
# program (or the Windows command line PROGRAM) at its Windows path.
event_batch() {
    local caller
    caller=${2:-$(windows_path "$program")}
    sed -n '/^        @echo off\r\?$/,/^\r\?$/p' "$manual" | sed -e '$d' -e 's/^        //' \
        -e "s|C:\\\\talmerix\\\\talmerix.exe|${caller//\\/\\\\}|" \
        -e "s|C:\\\\BBS|$(windows_path "$1" | sed 's/\\/\\\\/g')|g" -e 's/\r\?$/\r/'
}
event_batch /board >"$work/check.bat"
grep -q '^cd /d Z:\\board' "$work/check.bat" && grep -qF "$(windows_path "$program") <NUL" \
    "$work/check.bat" ||
    { echo "FAIL: no batch file with 'cd /d C:\\BBS' and C:\\talmerix\\talmerix.exe in $manual"; exit 1; }

convert_alone() { (cd "$board" && exec "$wine" "$program" </dev/null >/dev/null 2>&1); }
# run_event [PROGRAM]: the batch file for $board, as the board software starts it.
run_event() {
    event_batch "$board" "${1:-}" >"$board.bat"
    set +e
    "$wine" cmd /c "$(windows_path "$board.bat")" </dev/null >/dev/null 2>&1
    status=$?
    set -e
}
event_kind="batch file"
# shellcheck source=../event_trials.sh
. "$source_folder/tests/event_trials.sh"

trials_alone

# Whenever it starts, one of the two converts and the listing is its whole one; when both end
# with 70 (the batch file's copy held the listing as the other run came to open it) the old
# listing stays.
for name in started staged writing writing-again ended; do
    beside "beside-$name" "${name%-again}"
    case "$status $other_status" in
    "0 0" | "0 70" | "70 0")
        cmp -s <(body "$board/TALMERIX.BBS") <(body "$large_listing") ||
            fail "beside-$name: the listing is not the complete one" ;;
    "70 70")
        old_listing_kept || fail "beside-$name: the old listing did not stay"
        # The other run's report came before its listing, so its staging copy stays.
        rm -f "$board/NODELIST.TMP" ;;
    *) fail "beside-$name: the batch file exited with $status and the other run with $other_status" ;;
    esac
    no_leftovers "beside-$name"
done

# A batch file started while the other run writes, whose own run fails once the other run is
# done: it may take no copy of the half listing, so it has none to put back over the whole one.
printf '@echo off\r\n:wait\r\nif exist NODELIST.TMP goto wait\r\nexit /b 5\r\n' >"$work/fails.bat"
beside failing-beside-writing writing "cmd /c $(windows_path "$work/fails.bat")"
[ "$other_status" -eq 0 ] || fail "failing-beside-writing: the other run ended with $other_status"
cmp -s <(body "$board/TALMERIX.BBS") <(body "$large_listing") ||
    fail "failing-beside-writing: the listing is not the complete one"
no_leftovers failing-beside-writing

end_checks "event batch" "event batch checks passed: the listing is whole in every trial"
