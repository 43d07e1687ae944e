#!/usr/bin/env bash
# Whole-tree cases of the user's own commands, in a copy of this tree that belongs to a second
# account, talmerix-builder-PID, made for the run and removed after it: the superuser's make
# install before any build refuses and leaves the tree as it was; make demo, piped, shows
# transcript and listing in the terminal's encoding without sub-make chatter; after the user's
# build the superuser's install leaves a tree in which the user builds on.
# Usage: check_user_tree.sh
set -euo pipefail
source_folder=$(cd "$(dirname "$0")/../.." && pwd)
if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: the user tree checks need root, to act as a second account"
    exit 0
fi
# shellcheck source=../checks.sh
. "$source_folder/tests/checks.sh"

# The process ID in the name keeps runs side by side apart; an account whose run has gone was
# left by a killed run.
while IFS=: read -r name _; do
    [[ $name =~ ^talmerix-builder-([0-9]+)$ ]] && ! kill -0 "${BASH_REMATCH[1]}" 2>/dev/null &&
        userdel "$name" 2>/dev/null || true
done < <(getent passwd)
builder=talmerix-builder-$$
chmod 755 "$work"
mkdir "$work/home"
useradd --system --no-create-home --no-user-group --home-dir "$work/home" --shell /bin/sh "$builder"
trap 'userdel "$builder" || echo "FAIL: the account $builder is left"; rm -rf "$work"' EXIT
chown "$builder:" "$work/home"
tree=$work/tree
prefix=$work/prefix
mkdir "$tree"
# The tree as it stands, uncommitted changes included.
(cd "$source_folder" && git ls-files -z --cached --others --exclude-standard |
    tar --null -T - -cf -) | tar -xf - -C "$tree"
chown -R "$builder:" "$tree"
jobs=${JOBS:-2}

# as_builder COMMAND...: in the tree, as the second account, with the caller's locale.
as_builder() {
    (cd "$tree" && setpriv --reuid="$builder" --regid="$(id -g "$builder")" --init-groups \
        env HOME="$work/home" "$@")
}

set +e
make -C "$tree" install PREFIX="$prefix" JOBS="$jobs" </dev/null >"$work/install.out" 2>"$work/install.err"
status=$?
set -e
[ "$status" -ne 0 ] || fail "make install as root before any build succeeded"
# One line of its own, beside make's note of the failed recipe.
refusal=$(grep -Ev '^g?make(\[[0-9]+\])?: \*\*\* ' "$work/install.err" || true)
[ "$(wc -l <<<"$refusal")" -eq 1 ] && grep -q "run 'make' as yourself first" <<<"$refusal" ||
    fail "make install before a build did not refuse in one line: $(cat "$work/install.err")"
[ ! -e "$tree/build" ] || fail "make install as root before any build made $tree/build"
[ ! -e "$prefix" ] || fail "make install as root before any build installed something"

LC_ALL=C.UTF-8 as_builder make demo JOBS="$jobs" </dev/null >"$work/demo.out" 2>"$work/demo.err" ||
    fail "make demo failed: $(tail -5 "$work/demo.err")"
! grep -qE 'Entering directory|Leaving directory' "$work/demo.out" "$work/demo.err" ||
    fail "make demo printed sub-make chatter"
iconv -f UTF-8 -t UTF-8 "$work/demo.out" >/dev/null || fail "make demo, piped, is no UTF-8 text"
! grep -q $'\r' "$work/demo.out" || fail "make demo, piped, left CR line ends"
for shown in "TALMERIX" "KORVANE NET: 210" "└──────────────────┘" "Tidepool Terminal"; do
    grep -qF "$shown" "$work/demo.out" || fail "make demo, piped, does not show '$shown'"
done
# The banner's first row, drawn in box characters, comes before the listing's date line.
transcript_rows=$(sed -n '/This file created on/q;p' "$work/demo.out")
LC_ALL=C grep -q $'[\xe2]' <<<"$transcript_rows" ||
    fail "the transcript part of make demo shows no converted box or block characters"

make -C "$tree" install PREFIX="$prefix" JOBS="$jobs" </dev/null >"$work/install.out" 2>&1 ||
    fail "make install as root after the user's build failed: $(tail -5 "$work/install.out")"
[ -x "$prefix/bin/talmerix" ] || fail "make install installed no program"
root_owned=$(find "$tree" -user 0 ! -name install_manifest.txt ! -name install_folders.txt)
[ -z "$root_owned" ] || fail "the root's install left files of its own in the tree: $root_owned"
as_builder make JOBS="$jobs" </dev/null >"$work/rebuild.out" 2>&1 ||
    fail "the user's make after the install failed: $(tail -5 "$work/rebuild.out")"
make -C "$tree" uninstall </dev/null >/dev/null 2>&1 || fail "make uninstall failed"
[ ! -e "$prefix/bin/talmerix" ] || fail "make uninstall left the program"

end_checks "user tree" "user tree checks passed: root's install leaves the user's tree the user's"
