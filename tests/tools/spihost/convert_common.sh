# What the convert test scripts share (sourced): the Linux build's spihost, a work folder removed
# at the end (kept with KEEP=1), and check, which counts a failing command in $failures.
dist=${TOOLKIT_DIST:?}
host=$dist/spihost
work=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
failures=0
check() { # description, then a command that must succeed
    local what=$1
    shift
    if "$@"; then echo "ok: $what"; else
        echo "FAILED: $what" >&2
        failures=$((failures + 1))
    fi
}
