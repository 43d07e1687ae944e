#!/usr/bin/env bash
# Whole-program benchmark: for nodelists of 1,000, 100,000 and 1,000,000 node lines, times the
# program (staging copy, conversion, delete) against the floor that its copy and 512-byte
# writes set (cp plus dd bs=512) and against the same listing made by mawk.
#
# Environment: TALMERIX_BUILD (build folder, default build/), BENCH_DATA (where generated
# nodelists are kept between runs), BENCH_SIZES (node line counts), BENCH_REPEAT (best of).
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
repeat="${BENCH_REPEAT:-3}"

# A build folder of another type is left alone; the Release build goes beside it.
cache_type="$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)"
if [ -n "$cache_type" ] && [ "$cache_type" != Release ]; then
    build="$build-release"
fi
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target talmerix talmerix-cmd >/dev/null
program="$build/src/talmerix"
export COMSPEC="$build/src/talmerix-cmd"
if [ ! -x "$COMSPEC" ]; then
    COMSPEC="$build/src/interpreter/talmerix-cmd"
fi

mkdir -p "$data"
work="$(mktemp -d "${TMPDIR:-/tmp}/talmerix-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT

measure() { python3 "$bench/measure.py" --repeat "$repeat" "$@"; }
# quotient A B DIGITS: A / B with DIGITS decimals.
quotient() { awk -v a="$1" -v b="$2" -v digits="$3" 'BEGIN { printf "%." digits "f", a / b }'; }

row_format="%9s %8s %9s %8s %8s %9s %9s %9s %8s  %s\n"
printf "$row_format" nodes MB run_s MB/s RSS_KB floor_s mawk_s run/floor run/mawk "mawk listing"
first_rss=""
for nodes in "${sizes[@]}"; do
    nodelist="$data/nodelist-$nodes.bbs"
    if [ ! -s "$nodelist" ] || [ "$bench/generate_nodelist.py" -nt "$nodelist" ]; then
        python3 "$bench/generate_nodelist.py" "$nodes" "$nodelist.part"
        mv "$nodelist.part" "$nodelist"
    fi
    folder="$work/$nodes"
    mkdir -p "$folder"
    cp "$nodelist" "$folder/NODELIST.BBS"
    nodelist_bytes="$(stat -c %s "$nodelist")"

    # Each repetition, the program's and the floor's, writes its files anew.
    read -r run_seconds run_rss < <(measure --cwd "$folder" --prepare "rm -f TALMERIX.BBS" \
        --step "$program")
    if [ ! -f "$folder/TALMERIX.BBS" ] || [ -e "$folder/NODELIST.TMP" ]; then
        echo "run_bench: the program left no listing or kept NODELIST.TMP in $folder" >&2
        exit 1
    fi
    listing_bytes="$(stat -c %s "$folder/TALMERIX.BBS")"

    read -r floor_seconds _ < <(measure --cwd "$folder" --prepare "rm -f NODELIST.TMP FLOOR.BBS" \
        --step "cp NODELIST.BBS NODELIST.TMP" \
        --step "dd if=/dev/zero of=FLOOR.BBS bs=512 count=$listing_bytes iflag=count_bytes status=none")
    rm -f "$folder/NODELIST.TMP" "$folder/FLOOR.BBS"

    # The date is the one the program wrote, so that equal listings compare equal.
    listing_date="$(head -c 75 "$folder/TALMERIX.BBS" | tail -c 10)"
    read -r mawk_seconds _ < <(measure --cwd "$folder" \
        --step "mawk -v date=$listing_date -v out=PEER.BBS -f $bench/peer.awk NODELIST.BBS")
    if cmp -s "$folder/PEER.BBS" "$folder/TALMERIX.BBS"; then
        peer="byte-identical"
    else
        peer="differs: $(cmp "$folder/PEER.BBS" "$folder/TALMERIX.BBS" 2>&1 | head -n 1)"
    fi

    megabytes="$(quotient "$nodelist_bytes" 1000000 1)"
    printf "$row_format" "$nodes" "$megabytes" "$run_seconds" \
        "$(quotient "$nodelist_bytes" "${run_seconds}e6" 1)" "$run_rss" "$floor_seconds" "$mawk_seconds" \
        "$(quotient "$run_seconds" "$floor_seconds" 2)" "$(quotient "$run_seconds" "$mawk_seconds" 2)" \
        "$peer"
    first_rss="${first_rss:-$run_rss}"
    last_rss="$run_rss"
    rm -rf "$folder"
done
echo "peak RSS from the first size to the last: $first_rss KB -> $last_rss KB" \
    "($(quotient "$((last_rss - first_rss))00" "$first_rss" 1)%)"
