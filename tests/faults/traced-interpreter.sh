#!/bin/sh
# Stands in for the command interpreter: runs the real one under strace, with the options in
# FAULT_STRACE, for the command that begins with FAULT_COMMAND, and plainly for every other.
# $1 is "/C" and $2 the command text.
case "$2" in
"$FAULT_COMMAND"*)
    # shellcheck disable=SC2086 # the options are separate words
    exec strace -o "$FAULT_TRACE" $FAULT_STRACE "$FAULT_INTERPRETER" "$@"
    ;;
esac
exec "$FAULT_INTERPRETER" "$@"
