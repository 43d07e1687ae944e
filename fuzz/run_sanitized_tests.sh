#!/usr/bin/env bash
# Builds every test with AddressSanitizer and UndefinedBehaviorSanitizer in its own build folder
# and runs them all. Leak checks are on wherever LeakSanitizer can run (it cannot under ptrace).
set -euo pipefail

build=${1:?usage: run_sanitized_tests.sh BUILD_FOLDER [JOBS]}
jobs=${2:-$(nproc)}
source_folder=$(cd "$(dirname "$0")/.." && pwd)

mkdir -p "$build"
probe=$build/leak-probe
echo 'int main() { return 0; }' | ${CXX:-c++} -x c++ -fsanitize=address - -o "$probe"
if ASAN_OPTIONS=detect_leaks=1 "$probe" >/dev/null 2>&1; then
    leaks=1
else
    leaks=0
    echo "LeakSanitizer cannot run here; leak checks are off"
fi
# The test discovery of the build runs the test programs too.
export ASAN_OPTIONS=detect_leaks=$leaks
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

cmake -S "$source_folder" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DTALMERIX_TESTS=ON -DTALMERIX_WERROR=ON \
    -DTALMERIX_SANITIZE=ON >/dev/null
cmake --build "$build" -j "$jobs"
cd "$build" && ctest --output-on-failure -j "$jobs"
