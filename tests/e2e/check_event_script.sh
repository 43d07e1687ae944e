#!/usr/bin/env bash
# The event script of the manual, taken from the manual's source as printed there, run beside
# another run that converts a 1,000,000-line nodelist: whenever it starts, the listing after
# both is the complete one. On its own, it keeps the last good listing when its run fails.
# Usage: check_event_script.sh TALMERIX_PROGRAM
set -euo pipefail

usage="usage: check_event_script.sh TALMERIX_PROGRAM"
program=$(realpath "${1:?$usage}")
source_folder=$(cd "$(dirname "$0")/../.." && pwd)
manual=$source_folder/doc/talmerix.1.in
# shellcheck source=../checks.sh
. "$source_folder/tests/checks.sh"

# event_script BOARD: the script with roff's escapes undone, calling the program at its built
# path and working in BOARD.
event_script() {
    sed -n '/^#!\/bin\/sh$/,/^\.fi$/p' "$manual" | sed -e '$d' -e 's/\\-/-/g' -e 's/\\e/\\/g' \
        -e "s|@CMAKE_INSTALL_FULL_BINDIR@/talmerix|$program|" -e "s|^cd /srv/bbs |cd $1 |"
}
event_script "$work/check" >"$work/check.sh"
grep -q "^cd $work/check " "$work/check.sh" && grep -qF "$program </dev/null" "$work/check.sh" ||
    { echo "FAIL: no event script with 'cd /srv/bbs' and the installed program in $manual"; exit 1; }

# The listing but its date line, which changes at midnight.
body() { tail -n +2 "$1"; }
old_listing=$'OLD LISTING\r\n'

# new_board NAME NODELIST [LISTING]: a board folder with that nodelist and listing, if any.
new_board() {
    board=$work/$1
    mkdir "$board"
    [ -z "$2" ] || ln "$2" "$board/NODELIST.BBS"
    [ -z "${3:-}" ] || printf '%s' "$3" >"$board/TALMERIX.BBS"
}

# run_script: the script for $board under the short PATH of a board's event; sets status.
run_script() {
    event_script "$board" >"$board.sh"
    set +e
    env -i PATH=/usr/bin:/bin sh "$board.sh" </dev/null >/dev/null 2>&1
    status=$?
    set -e
}

# reference NAME NODELIST: the listing of a run alone.
reference() {
    new_board "$1" "$2"
    (cd "$board" && "$program" </dev/null >/dev/null 2>&1) || fail "the reference run $1 failed"
    echo "$board/TALMERIX.BBS"
}

# no_leftovers CASE: neither a backup nor the staging copy stays in $board.
no_leftovers() {
    local left
    left=$(cd "$board" && find . -name 'TALMERIX.?*' ! -name TALMERIX.BBS -o -name NODELIST.TMP)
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
    run_script
    [ "$status" -eq "$expected" ] || fail "$name: the script exited with $status, not $expected"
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

for round in 1 2; do
    for moment in started staged writing ended; do
        name=beside-$moment-$round
        new_board "$name" "$work/large.BBS" "$old_listing"
        (cd "$board" && exec "$program" </dev/null >/dev/null 2>&1) &
        other=$!
        [ "$moment" = ended ] && { wait "$other" || true; }
        await_moment "$moment" "$other"
        run_script
        set +e
        wait "$other"
        other_status=$?
        set -e
        case "$status $other_status" in
        "0 0" | "0 70" | "70 0") ;;
        *) fail "$name: the script exited with $status and the other run with $other_status" ;;
        esac
        cmp -s <(body "$board/TALMERIX.BBS") <(body "$large_listing") ||
            fail "$name: the listing is not the complete one"
        no_leftovers "$name"
    done
done

end_checks "event script" "event script checks passed: the listing is complete in every trial"
