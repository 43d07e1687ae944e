# Sourced by the shell checks: a work folder removed on exit, failures counted, and the end.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# end_checks KIND MESSAGE: exits 1 when a check failed, else prints MESSAGE and exits 0.
end_checks() {
    if [ "$failures" -gt 0 ]; then
        echo "$failures $1 check(s) failed"
        exit 1
    fi
    echo "$2"
    exit 0
}
