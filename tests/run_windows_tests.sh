#!/usr/bin/env bash
# Checks what talmerix.exe carries: no DLL beyond the system's, a version resource, no debug
# sections in a release. Then runs the Windows build's tests under wine: a
# wine prefix of the build's own, one wine server kept up for the whole run (each start then
# takes well under a second), stopped by its own command at the end. After the cross-built
# tests, the whole-program tests of the Linux build's test_wine drive talmerix.exe under wine,
# and the Windows manual's event batch file runs beside a long conversion.
set -euo pipefail
usage="usage: run_windows_tests.sh WINDOWS_BUILD_FOLDER [JOBS] [TEST_WINE]"
build=$(cd "${1:?$usage}" && pwd)
jobs=${2:-4}
host_tests=${3:-}
wine_folder=${WINE_FOLDER:-/usr/lib/wine}
program="$build/talmerix.exe"
system_libraries='^(KERNEL32|msvcrt|SHELL32|ADVAPI32)\.dll$'

libraries=$(x86_64-w64-mingw32-objdump -p "$program" | sed -n 's/^\s*DLL Name: //p')
if echo "$libraries" | grep -Eiv "$system_libraries"; then
    echo "talmerix.exe needs a DLL beyond the system's (above)" >&2
    exit 1
fi

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
resources=$(x86_64-w64-mingw32-windres -i "$program" -O rc)
for expected in 'VALUE "ProductName", "talmerix"' "VALUE \"FileVersion\", \"$version\"" \
    "FILEVERSION ${version//./, }, 0" 'VALUE "FileDescription", "talmerix: '; do
    if ! grep -q -- "$expected" <<<"$resources"; then
        echo "talmerix.exe's resources lack $expected" >&2
        exit 1
    fi
done
if grep -q '^CMAKE_BUILD_TYPE:STRING=Release$' "$build/CMakeCache.txt" &&
    grep -q '\.debug' <<<"$(x86_64-w64-mingw32-objdump -h "$program")"; then
    echo "the release talmerix.exe carries debug sections" >&2
    exit 1
fi

export WINEDEBUG=-all
export WINEPREFIX="$build/wineprefix"
mkdir -p "$WINEPREFIX"
# Nothing of the server may hold this run's output open.
"$wine_folder/wineserver" -p </dev/null >/dev/null 2>&1
trap '"$wine_folder/wineserver" -k 2>/dev/null || true' EXIT
# The first start fills the prefix, which takes several seconds; wine's own services start
# here with no output of the tests to hold open.
"$wine_folder/wine64" wineboot --init </dev/null >/dev/null 2>&1

# A start that the emulation layer itself fails is tried once more; a test that fails fails twice.
(cd "$build" && ctest --output-on-failure -j "$jobs" --repeat until-pass:2)

if [ -n "$host_tests" ]; then
    TALMERIX_WINE="$wine_folder/wine64" TALMERIX_WINDOWS_PROGRAM="$program" \
        TALMERIX_HELD_INTERPRETER="$build/tests/held-interpreter.exe" "$host_tests"
fi
bash "$(dirname "$0")/wine/check_event_batch.sh" "$wine_folder/wine64" "$program"
