#!/usr/bin/env bash
# After ctest: each skipped test with the reason it gave, from the log of the last run, so that
# "100% tests passed" does not hide what was not tried.
# Usage: report_skipped_tests.sh BUILD_FOLDER
set -euo pipefail
log=${1:?usage: report_skipped_tests.sh BUILD_FOLDER}/Testing/Temporary/LastTest.log
[ -f "$log" ] || exit 0
# GoogleTest writes "FILE:LINE: Skipped", the reason on the lines after it, then
# "[  SKIPPED ] NAME (N ms)".
# A script test that skips says "SKIP: REASON" and exits with its SKIP_RETURN_CODE.
awk '
    /^[0-9]+\/[0-9]+ Test: / { script = $3 }
    /^SKIP: / { lines[++count] = "  " script ": " substr($0, 7); next }
    /: Skipped$/ { reason = ""; reading = 1; next }
    /^\[  SKIPPED \] .* \([0-9]+ ms\)$/ {
        name = $0
        sub(/^\[  SKIPPED \] /, "", name)
        sub(/ \([0-9]+ ms\)$/, "", name)
        lines[++count] = "  " name ": " (reason == "" ? "no reason given" : reason)
        reading = 0
        next
    }
    /^\[/ { reading = 0 }
    reading && NF { reason = (reason == "" ? $0 : reason " " $0) }
    END {
        if (count > 0) {
            print count " test(s) skipped:"
            for (i = 1; i <= count; ++i) print lines[i]
        }
    }' "$log"
