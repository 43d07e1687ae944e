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

body() { tail -n +2 "$1"; }
old_listing=$'OLD LISTING\r\n'

# new_board NAME NODELIST [LISTING]: a board folder with that nodelist and listing, if any.
new_board() {
    board=$work/$1
    mkdir "$board"
    [ -z "$2" ] || ln "$2" "$board/NODELIST.BBS"
    [ -z "${3:-}" ] || printf '%s' "$3" >"$board/TALMERIX.BBS"
}

# run_batch [PROGRAM]: the batch file for $board, as the board software starts it; sets status.
run_batch() {
    event_batch "$board" "${1:-}" >"$board.bat"
    set +e
    "$wine" cmd /c "$(windows_path "$board.bat")" </dev/null >/dev/null 2>&1
    status=$?
    set -e
}

reference() {
    new_board "$1" "$2"
    (cd "$board" && "$wine" "$program" </dev/null >/dev/null 2>&1) || fail "the reference run $1 failed"
    echo "$board/TALMERIX.BBS"
}

# no_leftovers CASE: no copy of the listing stays in $board.
no_leftovers() {
    local left
    left=$(cd "$board" && find . -name 'TALMERIX.?*' ! -name TALMERIX.BBS)
    [ -z "$left" ] || fail "$1: left behind: $left"
}

cp "$source_folder/examples/NODELIST.BBS" "$work/sample.BBS"
head -c 40000 /dev/zero | tr '\0' x >"$work/too-long.BBS"
sample_listing=$(reference sample-alone "$work/sample.BBS")

# On its own: case, nodelist, listing before, status, listing after (the old one or the new).
while read -r name nodelist before expected after; do
    [ "$before" = old ] && before=$old_listing || before=
    [ "$nodelist" = none ] && nodelist= || nodelist=$work/$nodelist
    new_board "$name" "$nodelist" "$before"
    run_batch
    [ "$status" -eq "$expected" ] || fail "$name: the batch file exited with $status, not $expected"
    if [ "$after" = old ]; then
        [ "$(cat "$board/TALMERIX.BBS")" = "${old_listing%$'\n'}" ] ||
            fail "$name: the last good listing was not kept"
    else
        cmp -s <(body "$board/TALMERIX.BBS") <(body "$sample_listing") ||
            fail "$name: the listing is not the sample's"
    fi
    if [ "$expected" -eq 0 ]; then
        [ ! -e "$board/events.log" ] || fail "$name: a line in events.log for a run that worked"
    else
        grep -q "status $expected" "$board/events.log" || fail "$name: no line in events.log"
    fi
    no_leftovers "$name"
done <<'CASES'
converts sample.BBS old 0 new
converts-first sample.BBS none 0 new
fails-converting too-long.BBS old 5 old
no-nodelist none old 53 old
CASES

# Beside a long conversion: the sample over and over, 1,000,008 node lines.
awk '{ text = text $0 "\n" } END { ORS = ""; for (n = 0; n < 1000000; n += 12) print text }' \
    "$work/sample.BBS" >"$work/large.BBS"
large_listing=$(reference large-alone "$work/large.BBS")

# await_moment MOMENT PID: until the other run (PID) gets there, or has ended.
await_moment() {
    while kill -0 "$2" 2>/dev/null; do
        case $1 in
        started) return 0 ;;
        staged) [ ! -e "$board/NODELIST.TMP" ] || return 0 ;;
        writing) [ "$(stat -c %s "$board/TALMERIX.BBS")" -lt 1000000 ] || return 0 ;;
        esac
        sleep 0.005
    done
}

# beside NAME MOMENT [PROGRAM]: the batch file started when the other run gets to MOMENT; sets
# status and other_status.
beside() {
    new_board "$1" "$work/large.BBS" "$old_listing"
    (cd "$board" && exec "$wine" "$program" </dev/null >/dev/null 2>&1) &
    local other=$!
    [ "$2" = ended ] && { wait "$other" || true; }
    await_moment "$2" "$other"
    run_batch "${3:-}"
    set +e
    wait "$other"
    other_status=$?
    set -e
}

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
        [ "$(cat "$board/TALMERIX.BBS")" = "${old_listing%$'\n'}" ] ||
            fail "beside-$name: the old listing did not stay" ;;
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
