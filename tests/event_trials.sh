# Sourced, after checks.sh, by the checks of the event scripts the manuals print: board folders
# in $work, their nodelists, and the trials every such script goes through. The check defines
# convert_alone (the program alone in $board, its output dropped) and run_event (the script
# for $board as the board software starts it, setting status), and names the script in
# event_kind.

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

# old_listing_kept: whether $board's listing is the one put there before.
old_listing_kept() { [ "$(cat "$board/TALMERIX.BBS")" = "${old_listing%$'\n'}" ]; }

# reference NAME NODELIST: the listing of a run alone.
reference() {
    new_board "$1" "$2"
    convert_alone || fail "the reference run $1 failed"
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
# The sample over and over, 1,000,008 node lines.
awk '{ text = text $0 "\n" } END { ORS = ""; for (n = 0; n < 1000000; n += 12) print text }' \
    "$work/sample.BBS" >"$work/large.BBS"
sample_listing=$(reference sample-alone "$work/sample.BBS")
large_listing=$(reference large-alone "$work/large.BBS")

# On its own: it converts, and it keeps the last good listing when its run fails, with a
# line in events.log for each failed run.
trials_alone() {
    local name nodelist before expected after
    while read -r name nodelist before expected after; do
        [ "$before" = old ] && before=$old_listing || before=
        [ "$nodelist" = none ] && nodelist= || nodelist=$work/$nodelist
        new_board "$name" "$nodelist" "$before"
        run_event
        [ "$status" -eq "$expected" ] ||
            fail "$name: the $event_kind exited with $status, not $expected"
        if [ "$after" = old ]; then
            old_listing_kept || fail "$name: the last good listing was not kept"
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
}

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

# beside NAME MOMENT [ARGUMENT]: a board with the large nodelist and the old listing, where the
# script (run_event with ARGUMENT) starts when another run there gets to MOMENT (started,
# staged, writing or ended); sets status and other_status.
beside() {
    new_board "$1" "$work/large.BBS" "$old_listing"
    convert_alone &
    local other=$!
    [ "$2" = ended ] && { wait "$other" || true; }
    await_moment "$2" "$other"
    run_event "${3:-}"
    set +e
    wait "$other"
    other_status=$?
    set -e
}
