#!/usr/bin/env bash
# make install: installs from the build folder when it is built for this prefix, so that an
# install as root after a build as the user adds nothing to it but the install's records. The
# prefix is compiled into the programs and the manual, so for another prefix the programs are
# built for it in a temporary folder. A missing build is made in the build folder, except by
# the superuser in someone else's tree, which would leave that user a build they cannot write.
# Usage: install_build.sh BUILD_FOLDER PREFIX JOBS [CMAKE_FLAGS...]; DESTDIR is honoured.
set -euo pipefail
usage="usage: install_build.sh BUILD_FOLDER PREFIX JOBS [CMAKE_FLAGS...]"
build=${1:?$usage}
prefix=${2:?$usage}
jobs=${3:?$usage}
shift 3
cd "$(dirname "$0")/.."

built_prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
source_build=$build
if [ ! -x "$build/src/talmerix" ]; then
    tree_owner=$(stat -c %u "$([ -d "$build" ] && echo "$build" || echo .)")
    if [ "$(id -u)" -eq 0 ] && [ "$tree_owner" -ne 0 ]; then
        echo "talmerix: nothing is built in $build yet: run 'make' as yourself first, then" \
            "'sudo make install'" >&2
        exit 1
    fi
    cmake -S . -B "$build" "$@" -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
    cmake --build "$build" -j "$jobs"
elif [ "$(realpath -m "$built_prefix")" != "$(realpath -m "$prefix")" ]; then
    source_build=$(mktemp -d "${TMPDIR:-/tmp}/talmerix-install.XXXXXX")
    trap 'rm -rf "$source_build"' EXIT
    echo "Building for prefix $prefix (the build folder is for $built_prefix)"
    cmake -S . -B "$source_build" "$@" -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
    cmake --build "$source_build" -j "$jobs" >/dev/null
fi

# The records of an earlier install may belong to another user; the folder is this tree's.
records=(install_manifest.txt install_folders.txt)
for record in "${records[@]}"; do
    rm -f "$build/$record"
done
DESTDIR="${DESTDIR:-}" cmake --install "$source_build"
if [ "$source_build" != "$build" ]; then
    for record in "${records[@]}"; do
        cp "$source_build/$record" "$build/$record"
    done
fi
