#!/usr/bin/env bash
# Runs the Windows build's tests under wine: a wine prefix of the build's own, one wine
# server kept up for the whole run (each start then takes well under a second), stopped
# by its own command at the end.
set -euo pipefail
build=$(cd "${1:?usage: run_windows_tests.sh BUILD_FOLDER [JOBS]}" && pwd)
jobs=${2:-4}
wine_folder=${WINE_FOLDER:-/usr/lib/wine}

export WINEDEBUG=-all
export WINEPREFIX="$build/wineprefix"
mkdir -p "$WINEPREFIX"
"$wine_folder/wineserver" -p
trap '"$wine_folder/wineserver" -k 2>/dev/null || true' EXIT
# The first start fills the prefix, which takes several seconds.
"$wine_folder/wine64" wineboot --init >/dev/null 2>&1

cd "$build" && ctest --output-on-failure -j "$jobs"
