#!/usr/bin/env bash
# make lint: clang-format over every C++ file of the repository, then clang-tidy with the
# committed .clang-tidy over every source file of the configured build, in parallel.
# Usage: run_lint.sh BUILD_FOLDER [JOBS]
set -euo pipefail

build=${1:?usage: run_lint.sh BUILD_FOLDER [JOBS]}
jobs=${2:-$(nproc)}
cd "$(dirname "$0")/.."

echo "clang-format: $(git ls-files '*.cpp' '*.h' | wc -l) files"
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

# Under pipefail a reader that stops early (head, grep -q) can leave its writer to die of
# SIGPIPE and fail the pipeline by chance: the scripts take the whole output first.
early_readers=$(git grep -nE '[^|]\|[[:space:]]*(head|grep[[:space:]]+-[a-zA-Z]*[qm])' -- '*.sh' .ci/run || true)
[ -z "$early_readers" ] || { echo "pipes into a reader that stops early:"; echo "$early_readers"; exit 1; }

database=$build/compile_commands.json
[ -f "$database" ] || { echo "no $database: configure the build first"; exit 1; }
root=$(pwd)
mapfile -t sources < <(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$database" |
    grep "^$root/" | grep -v "^$root/$build/" | sort -u)
echo "clang-tidy: ${#sources[@]} files, $jobs at a time"
failed=$(mktemp)
trap 'rm -f "$failed"' EXIT
export LINT_BUILD=$build LINT_FAILED=$failed
printf '%s\0' "${sources[@]}" | xargs -0 -P "$jobs" -n 1 sh -c '
    if ! output=$(clang-tidy -p "$LINT_BUILD" --quiet --warnings-as-errors="*" "$1" 2>&1); then
        printf "%s\n" "$output" | grep -v "warnings generated\|^Suppressed \|^Use -header-filter"
        echo "$1" >> "$LINT_FAILED"
    fi' _
if [ -s "$failed" ]; then
    echo "clang-tidy found problems in $(sort -u "$failed" | wc -l) file(s)"
    exit 1
fi
echo "lint clean"
