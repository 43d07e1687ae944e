#!/usr/bin/env bash
# Runs every fuzz target of a build folder for FUZZ_SECONDS (default 60), side by side, each
# from a scratch copy of its seed corpus; fails when any target finds something, whose input is
# kept in the build folder under fuzz-findings/.
set -euo pipefail

build=${1:?usage: run_fuzzers.sh BUILD_FOLDER}
seconds=${FUZZ_SECONDS:-60}
source_folder=$(cd "$(dirname "$0")" && pwd)
work=$build/fuzz-work
findings=$build/fuzz-findings

# target, corpus folder, longest input
targets=(
    "fuzz_reader reader 40000"
    "fuzz_conversion conversion 4096"
    "fuzz_number_text number_text 7"
    "fuzz_row_store row_store 4096"
)

rm -rf "$work"
mkdir -p "$work" "$findings"
# Side by side, each in a process of its own with its scratch corpus and log: all at once, or
# FUZZ_JOBS at a time (as many as there are cores gives each target a core of its own).
at_once=${FUZZ_JOBS:-${#targets[@]}}
failed=0
for ((first = 0; first < ${#targets[@]}; first += at_once)); do
    batch=("${targets[@]:first:at_once}")
    pids=()
    for entry in "${batch[@]}"; do
        read -r target corpus longest <<<"$entry"
        scratch=$work/$corpus
        mkdir -p "$scratch"
        cp "$source_folder/corpus/$corpus/." "$scratch/" -R
        echo "== $target: ${seconds}s from $(ls "$scratch" | wc -l) seeds"
        "$build/fuzz/$target" "$scratch" -max_total_time="$seconds" -rss_limit_mb=2048 \
            -timeout=10 -max_len="$longest" -print_final_stats=1 \
            -artifact_prefix="$findings/$target-" >"$work/$target.log" 2>&1 &
        pids+=($!)
    done
    for index in "${!batch[@]}"; do
        read -r target corpus _ <<<"${batch[$index]}"
        if ! wait "${pids[$index]}"; then
            tail -n 60 "$work/$target.log"
            echo "$target: finding; its input is in $findings" >&2
            failed=1
            continue
        fi
        echo "== $target"
        grep -E '^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' \
            "$work/$target.log" | sed 's/^stat::/   /'
        echo "   corpus now $(ls "$work/$corpus" | wc -l) inputs"
    done
done
exit "$failed"
