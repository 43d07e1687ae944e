#!/usr/bin/env bash
# make demo: converts the sample nodelist in BUILD_FOLDER/demo, then shows the transcript and
# the listing in the terminal's encoding. On a terminal the program draws the transcript
# itself; piped, its code page 437 text with CR LF goes through iconv as the listing does.
# Usage: show_demo.sh BUILD_FOLDER
set -euo pipefail
build=${1:?usage: show_demo.sh BUILD_FOLDER}
cd "$(dirname "$0")/.."
demo=$build/demo
rm -rf "$demo" && mkdir -p "$demo"
cp examples/NODELIST.BBS "$demo/NODELIST.BBS"

# A character the encoding lacks comes out as its nearest in ASCII, or as '?'.
in_terminal_encoding() { iconv -f CP437 -t "$(locale charmap)//TRANSLIT" | tr -d '\r'; }
if [ -t 1 ]; then
    "$build/src/talmerix" -C "$demo"
else
    "$build/src/talmerix" -C "$demo" </dev/null | in_terminal_encoding
fi
echo
in_terminal_encoding <"$demo/TALMERIX.BBS"
