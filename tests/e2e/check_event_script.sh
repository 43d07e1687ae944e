#!/usr/bin/env bash
# The event script of the manual, taken from the manual's source as printed there, run beside
# another run that converts a 1,000,000-line nodelist: whenever it starts, the listing after
# both is the complete one. On its own, it keeps the last good listing when its run fails,
# also when it is killed together with its run, but never over another run's listing.
# Usage: check_event_script.sh TALMERIX_PROGRAM
set -euo pipefail

usage="usage: check_event_script.sh TALMERIX_PROGRAM"
program=$(realpath "${1:?$usage}")
source_folder=$(cd "$(dirname "$0")/../.." && pwd)
manual=$source_folder/doc/talmerix.1.in
# shellcheck source=../checks.sh
. "$source_folder/tests/checks.sh"

# event_script BOARD [PROGRAM]: the script with roff's escapes undone, calling the program at
# its built path (or PROGRAM) and working in BOARD.
event_script() {
    sed -n '/^#!\/bin\/sh$/,/^\.fi$/p' "$manual" | sed -e '$d' -e 's/\\-/-/g' -e 's/\\e/\\/g' \
        -e "s|@CMAKE_INSTALL_FULL_BINDIR@/talmerix|${2:-$program}|" -e "s|^cd /srv/bbs |cd $1 |"
}
event_script "$work/check" >"$work/check.sh"
grep -q "^cd $work/check " "$work/check.sh" && grep -qF "$program </dev/null" "$work/check.sh" ||
    { echo "FAIL: no event script with 'cd /srv/bbs' and the installed program in $manual"; exit 1; }

convert_alone() { (cd "$board" && exec "$program" </dev/null >/dev/null 2>&1); }
# run_event [PROGRAM]: the script for $board under the short PATH of a board's event.
run_event() {
    event_script "$board" "${1:-}" >"$board.sh"
    set +e
    env -i PATH=/usr/bin:/bin sh "$board.sh" </dev/null >/dev/null 2>&1
    status=$?
    set -e
}
event_kind=script
# shellcheck source=../event_trials.sh
. "$source_folder/tests/event_trials.sh"

trials_alone

# Beside a long conversion, whenever the script starts, the listing is the complete one.
for round in 1 2; do
    for moment in started staged writing ended; do
        name=beside-$moment-$round
        beside "$name" "$moment"
        case "$status $other_status" in
        "0 0" | "0 70" | "70 0") ;;
        *) fail "$name: the script exited with $status and the other run with $other_status" ;;
        esac
        cmp -s <(body "$board/TALMERIX.BBS") <(body "$large_listing") ||
            fail "$name: the listing is not the complete one"
        no_leftovers "$name"
    done
done

# Killed together with its run: by the end of timeout's time (its SIGALRM), by Ctrl-C (SIGINT
# to the process group) or by the board software ending the group, while the run writes the
# listing or while its interpreter copies. The last good listing is back, no backup stays,
# and events.log has a line. A run that ended before the signal came is tried again.
stop_group() { # HOW LEADER
    case $1 in
    timeout) kill -ALRM "$2" ;;
    *) kill -"$1" -- -"$2" ;;
    esac
}
while read -r name how moment; do
    for attempt in 1 2 3 4 5; do
        rm -rf "$work/$name" "$work/$name.sh"
        new_board "$name" "$work/large.BBS" "$old_listing"
        event_script "$board" >"$board.sh"
        limit=()
        [ "$how" = timeout ] && limit=(timeout 60)
        # A session of its own, whose leader is the script (or timeout); the signals that a
        # background job would ignore are taken as a terminal's foreground job takes them.
        setsid env --default-signal=INT,QUIT -i PATH=/usr/bin:/bin "${limit[@]}" \
            sh "$board.sh" </dev/null >/dev/null 2>&1 &
        leader=$!
        await_moment "$moment" "$leader"
        stop_group "$how" "$leader"
        set +e
        wait "$leader"
        status=$?
        set -e
        [ "$status" -eq 0 ] || break
    done
    [ "$status" -ne 0 ] || fail "$name: the run ended before the signal in $attempt trials"
    old_listing_kept || fail "$name: the last good listing is not back"
    grep -q "status\|stopped" "$board/events.log" 2>/dev/null || fail "$name: no line in events.log"
    no_leftovers "$name"
done <<'CASES'
timeout-writing timeout writing
ctrl-c-writing INT writing
group-ended-writing TERM writing
group-hung-up-copying HUP staged
CASES

# Another run takes the folder right after the script's own run has failed, and writes the
# listing: the script puts nothing back over it, says so, and removes its copy. A stand-in
# for the program fails so, leaving that other run's hold to a child that waits for a mark.
new_board other-run-after-failure "$work/sample.BBS" "$old_listing"
cat >"$work/failing-run.sh" <<STANDIN
#!/bin/sh
exec 9<.
flock -n 9 || exit 99
printf 'ANOTHER RUN\r\n' >TALMERIX.BBS
(while [ ! -e '$work/released' ]; do sleep 0.01; done) &
exit 5
STANDIN
chmod +x "$work/failing-run.sh"
run_event "$work/failing-run.sh"
touch "$work/released"
[ "$status" -eq 5 ] || fail "other-run-after-failure: the script exited with $status, not 5"
[ "$(cat "$board/TALMERIX.BBS")" = $'ANOTHER RUN\r' ] ||
    fail "other-run-after-failure: the copy was put back over the other run's listing"
grep -q "another run holds the folder" "$board/events.log" ||
    fail "other-run-after-failure: no line in events.log"
no_leftovers other-run-after-failure

end_checks "event script" "event script checks passed: the listing is complete in every trial"
