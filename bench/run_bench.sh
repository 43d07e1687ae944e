#!/usr/bin/env bash
# Whole-program benchmark: for nodelists of 1,000, 100,000 and 1,000,000 node lines in the
# form boards really have (bench/generate_nodelist.py), times the program (staging copy,
# conversion, delete), statically and dynamically linked from the same sources, against the
# floor of its design (bench/floor.c: the same three static process starts, reads and 512-byte
# writes, and no conversion), against the same listing made by mawk, and against the program
# built from a baseline commit. Every run is timed by a small static C starter
# (bench/starter.c); each repetition runs all of them one after the other, each in its own
# folder over the listing its last run left. Times are medians, quotients the medians of each
# repetition's quotient. Above the table it prints the commit and the machine's load, at the
# end the targets and whether each is met; the dynamic build's share is information only.
#
# Environment: TALMERIX_BUILD (build folder of the static build, default build/; the dynamic
# one goes beside it), BENCH_DATA (where generated nodelists are kept between runs),
# BENCH_SIZES (node line counts), BENCH_REPEAT (repetitions, at least 9), BENCH_BASELINE (the
# commit to compare with), CC (the C compiler for the starter and the floor).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
bench="$root/bench"
build="${TALMERIX_BUILD:-$root/build}"
case "$build" in
    /*) ;;
    *) build="$PWD/$build" ;;
esac
data="${BENCH_DATA:-${TMPDIR:-/tmp}/talmerix-bench-data}"
read -r -a sizes <<<"${BENCH_SIZES:-1000 100000 1000000}"
repeat="${BENCH_REPEAT:-21}"

# The program before its tuning to nodelists with quoted lines and commas. When the commit is
# in the repository it is built statically too and run side by side at every size.
baseline_commit="${BENCH_BASELINE:-c80cf2d}"
small_nodes=1000
large_nodes=1000000
floor_limit=1.15
# At most this share of the baseline's time: at 1,000 lines, where a run is mostly its three
# process starts, and from 100,000 lines on, where it is mostly the conversion.
baseline_small_limit=0.96
baseline_large_limit=0.97
peak_limit_kilobytes=3072
# A run's peak counts the program's file pages the kernel happens to have mapped, which vary
# by 33 pages (132 KB) from one bench to the next whatever the size; memory that grew with the
# nodelist would be megabytes at 1,000,000 lines.
flat_limit_kilobytes=256

# A build folder of another type is left alone; the Release builds go beside it.
cache_type="$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)"
if [ -n "$cache_type" ] && [ "$cache_type" != Release ]; then
    build="$build-release"
fi
dynamic_build="$build-dynamic"
for linking in static dynamic; do
    folder="$build"
    static=ON
    if [ "$linking" = dynamic ]; then
        folder="$dynamic_build"
        static=OFF
    fi
    cmake -S "$root" -B "$folder" -DCMAKE_BUILD_TYPE=Release -DTALMERIX_STATIC="$static" >/dev/null
    cmake --build "$folder" -j "$(nproc)" --target talmerix talmerix-cmd >/dev/null
done
baseline_build="$build-baseline"
if git -C "$root" cat-file -e "$baseline_commit^{commit}" 2>/dev/null; then
    if [ "$(cat "$baseline_build/built-commit" 2>/dev/null)" != "$baseline_commit" ]; then
        rm -rf "$baseline_build"
        mkdir -p "$baseline_build/source"
        git -C "$root" archive "$baseline_commit" | tar -x -C "$baseline_build/source"
        cmake -S "$baseline_build/source" -B "$baseline_build" -DCMAKE_BUILD_TYPE=Release \
            -DTALMERIX_TESTS=OFF >/dev/null
        cmake --build "$baseline_build" -j "$(nproc)" --target talmerix talmerix-cmd >/dev/null
        echo "$baseline_commit" >"$baseline_build/built-commit"
    fi
else
    echo "note: commit $baseline_commit is not at hand (no git, or not in this clone):" \
        "no column for the program before this tuning" >&2
    baseline_build=""
fi
interpreter_of() {
    if [ -x "$1/src/talmerix-cmd" ]; then
        echo "$1/src/talmerix-cmd"
    else
        echo "$1/src/interpreter/talmerix-cmd"
    fi
}
static_program="$build/src/talmerix"
dynamic_program="$dynamic_build/src/talmerix"
static_interpreter="$(interpreter_of "$build")"
dynamic_interpreter="$(interpreter_of "$dynamic_build")"

# The starter and the floor: static, as the program is.
tools="$build/bench-tools"
mkdir -p "$tools"
for tool in starter floor floor_command; do
    "${CC:-cc}" -O2 -static -o "$tools/$tool" "$bench/$tool.c"
done

mkdir -p "$data"
work="$(mktemp -d "${TMPDIR:-/tmp}/talmerix-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# Every program of every series runs from a copy, as an install leaves it: the page cache
# holds a file that the linker has just written in small pieces, and a file written in one go
# in large ones, whose start takes fewer page faults (7 to 8 % of a run at 1,000 lines here).
# installed_copy SERIES PROGRAM: the path of the copy.
installed_copy() {
    mkdir -p "$work/programs/$1"
    cp "$2" "$work/programs/$1/"
    echo "$work/programs/$1/$(basename "$2")"
}
static_program="$(installed_copy static "$static_program")"
static_interpreter="$(installed_copy static "$static_interpreter")"
dynamic_program="$(installed_copy dynamic "$dynamic_program")"
dynamic_interpreter="$(installed_copy dynamic "$dynamic_interpreter")"
floor_program="$(installed_copy floor "$tools/floor")"
floor_interpreter="$(installed_copy floor "$tools/floor_command")"
if [ -n "$baseline_build" ]; then
    baseline_program="$(installed_copy baseline "$baseline_build/src/talmerix")"
    baseline_interpreter="$(installed_copy baseline "$(interpreter_of "$baseline_build")")"
fi

# quotient A B DIGITS: A / B with DIGITS decimals.
quotient() { awk -v a="$1" -v b="$2" -v digits="$3" 'BEGIN { printf "%." digits "f", a / b }'; }
# at_most A B: whether A <= B.
at_most() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a <= b) }'; }

commit="$(git -C "$root" describe --always --dirty 2>/dev/null || echo "not a git checkout")"
echo "commit $commit; load average $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
echo "medians of $repeat runs; static and dynamic: the same sources, linked both ways"
row_format="%9s %6s %9s %9s %8s %9s %7s %9s %9s %7s %8s %8s  %s\n"
printf "$row_format" nodes MB static_s dynamic_s stat/dyn user_s RSS_KB floor_s mawk_s \
    run/flr run/mawk run/base "mawk listing"
declare -A peak_kilobytes floor_share baseline_share
for nodes in "${sizes[@]}"; do
    nodelist="$data/nodelist-$nodes.bbs"
    if [ ! -s "$nodelist" ] || [ "$bench/generate_nodelist.py" -nt "$nodelist" ]; then
        python3 "$bench/generate_nodelist.py" "$nodes" "$nodelist.part"
        mv "$nodelist.part" "$nodelist"
    fi
    # A folder for each series, each with the same nodelist (one file, linked) and a listing
    # of its own, which every run cuts and writes again, as a board's daily run does.
    folder="$work/$nodes"
    mkdir -p "$folder/static"
    cp "$nodelist" "$folder/static/NODELIST.BBS"
    nodelist_bytes="$(stat -c %s "$nodelist")"

    # One run first, for the listing's size and date that the floor and mawk need.
    (cd "$folder/static" && COMSPEC="$static_interpreter" "$static_program" </dev/null >/dev/null)
    if [ ! -f "$folder/static/TALMERIX.BBS" ] || [ -e "$folder/static/NODELIST.TMP" ]; then
        echo "run_bench: the program left no listing or kept NODELIST.TMP in $folder" >&2
        exit 1
    fi
    listing="$folder/static/TALMERIX.BBS"
    listing_bytes="$(stat -c %s "$listing")"
    listing_date="$(head -c 75 "$listing" | tail -c 10)"
    for series in baseline dynamic floor mawk; do
        mkdir -p "$folder/$series"
        ln "$folder/static/NODELIST.BBS" "$folder/$series/NODELIST.BBS"
    done
    cp "$listing" "$folder/baseline/TALMERIX.BBS"
    cp "$listing" "$folder/dynamic/TALMERIX.BBS"
    cp "$listing" "$folder/floor/FLOOR.BBS"

    # The interpreter each program starts is the one built beside it.
    baseline_series=()
    if [ -n "$baseline_build" ]; then
        baseline_series=(--series baseline --cwd "$folder/baseline"
            --env "COMSPEC=$baseline_interpreter" --step "$baseline_program")
    fi
    results="$(python3 "$bench/measure.py" --starter "$tools/starter" --repeat "$repeat" \
        --reference static "${baseline_series[@]}" \
        --series static --cwd "$folder/static" --env "COMSPEC=$static_interpreter" \
        --step "$static_program" \
        --series dynamic --cwd "$folder/dynamic" --env "COMSPEC=$dynamic_interpreter" \
        --step "$dynamic_program" \
        --series floor --cwd "$folder/floor" \
        --step "$floor_program $floor_interpreter NODELIST.BBS NODELIST.TMP FLOOR.BBS
            $listing_bytes" \
        --series mawk --cwd "$folder/mawk" \
        --step "mawk -v date=$listing_date -v out=PEER.BBS -f $bench/peer.awk NODELIST.BBS")"
    read -r _ static_wall static_user _ static_peak _ < <(grep '^static ' <<<"$results")
    # The quotients are medians of each repetition's quotient: series over the static run.
    read -r _ dynamic_wall _ _ _ dynamic_per_run < <(grep '^dynamic ' <<<"$results")
    read -r _ floor_wall _ _ _ floor_per_run < <(grep '^floor ' <<<"$results")
    read -r _ mawk_wall _ _ _ mawk_per_run < <(grep '^mawk ' <<<"$results")
    if grep -q '^baseline ' <<<"$results"; then
        read -r _ _ _ _ _ baseline_per_run < <(grep '^baseline ' <<<"$results")
        baseline_share[$nodes]="$(quotient 1 "$baseline_per_run" 3)"
    fi
    if cmp -s "$folder/mawk/PEER.BBS" "$listing"; then
        peer="byte-identical"
    else
        # cmp's one line; its status 1 would end the script under set -e.
        peer="differs: $(cmp "$folder/mawk/PEER.BBS" "$listing" 2>&1 || true)"
    fi

    peak_kilobytes[$nodes]="$static_peak"
    floor_share[$nodes]="$(quotient 1 "$floor_per_run" 3)"
    printf "$row_format" "$nodes" "$(quotient "$nodelist_bytes" 1000000 1)" "$static_wall" \
        "$dynamic_wall" "$(quotient 1 "$dynamic_per_run" 2)" "$static_user" "$static_peak" \
        "$floor_wall" "$mawk_wall" "${floor_share[$nodes]}" "$(quotient 1 "$mawk_per_run" 2)" \
        "${baseline_share[$nodes]:--}" "$peer"
    rm -rf "$folder"
done

echo
echo "targets (static build):"
# target TEXT MEASURED LIMIT: one line with the verdict; "not measured" without a figure.
target() {
    local verdict="not measured"
    if [ -n "$2" ]; then
        verdict="not met"
        if at_most "$2" "$3"; then
            verdict="met"
        fi
    fi
    printf "  %-66s %9s  %s\n" "$1" "${2:--}" "$verdict"
}
for nodes in "${sizes[@]}"; do
    target "$nodes lines, run / floor (at most $floor_limit)" "${floor_share[$nodes]}" \
        "$floor_limit"
done
for nodes in "${sizes[@]}"; do
    limit="$baseline_large_limit"
    if [ "$nodes" -le "$small_nodes" ]; then
        limit="$baseline_small_limit"
    fi
    target "$nodes lines, run / $baseline_commit (at most $limit)" \
        "${baseline_share[$nodes]:-}" "$limit"
done
largest_peak=""
for nodes in "${sizes[@]}"; do
    if [ -z "$largest_peak" ] || [ "${peak_kilobytes[$nodes]}" -gt "$largest_peak" ]; then
        largest_peak="${peak_kilobytes[$nodes]}"
    fi
done
target "peak RSS at every size, KB (at most $peak_limit_kilobytes)" "$largest_peak" \
    "$peak_limit_kilobytes"
growth=""
if [ -n "${peak_kilobytes[$small_nodes]:-}" ] && [ -n "${peak_kilobytes[$large_nodes]:-}" ]; then
    growth="$((peak_kilobytes[$large_nodes] - peak_kilobytes[$small_nodes]))"
fi
target "peak RSS growth from $small_nodes to $large_nodes lines, KB (at most $flat_limit_kilobytes)" \
    "$growth" "$flat_limit_kilobytes"
