#!/usr/bin/env bash
# pdt10enc.exe of both Windows widths under Wine (PNG through the Windows Imaging Component)
# against the native pdt10enc (PNG through libpng), on one picture of make-pictures.py: the exit
# status and the written PDT10 must be the same, byte for byte, and each result must pass
# --verify. The input lies under a folder no ANSI code page can name, the output under a Japanese
# one of the test's own.
#   wine-compare.sh NATIVE_PDT10ENC PICTURE_FOLDER PICTURE [OPTION...]
# PICTURE may name a file that is not there (every build must fail alike). With PICTURE
# "--version", the version lines are compared instead.
# Environment: TOOLKIT_WIN32_DIST, TOOLKIT_WIN64_DIST, TOOLKIT_WORK, WINEPREFIX.
set -uo pipefail
native=$1 folder=$2 picture=$3
shift 3
work=${TOOLKIT_WORK:?}
status=0
fail() { echo "pdt10enc wine-compare: $*" >&2; status=1; }
win() { # width, then arguments
    local exe="$(eval echo "\$TOOLKIT_WIN$1_DIST")/pdt10enc.exe"
    shift
    [ -f "$exe" ] || { echo "pdt10enc wine-compare: missing $exe (build the Windows flavours)" >&2; exit 1; }
    wine "$exe" "$@"
}
wpath() { winepath -w "$1" 2>/dev/null; }

if [ "$picture" = --version ]; then
    expected=$("$native" --version)
    for bits in 32 64; do
        got=$(win $bits --version | tr -d '\r')
        [ "$got" = "$expected" ] || fail "pdt10enc.exe ($bits-bit) --version says '$got', not '$expected'"
    done
    [ $status = 0 ] && echo "all say: $expected"
    exit $status
fi

rm -rf "$work"
outs="$work/出力"
mkdir -p "$outs"
in="$folder/$picture"
"$native" "$in" "$outs/$picture.native.pdt" --verify "$@" >"$work/native.stdout" 2>"$work/native.stderr"
native_rc=$?
for bits in 32 64; do
    out="$outs/$picture.win$bits.pdt"
    rm -f "$out"
    win $bits "$(wpath "$in")" "$(wpath "$out")" --verify "$@" >"$work/win$bits.stdout" 2>"$work/win$bits.stderr"
    rc=$?
    if [ $rc != $native_rc ]; then
        fail "$bits-bit: exit $rc, native exit $native_rc: $(cat "$work/win$bits.stderr")"
    elif [ $native_rc = 0 ] && ! cmp "$outs/$picture.native.pdt" "$out"; then
        fail "$bits-bit: the PDT10 differs from the native one"
    elif [ $native_rc != 0 ] && [ -e "$out" ]; then
        fail "$bits-bit: a file was left behind after a failure"
    fi
done
cat "$work/native.stdout" "$work/native.stderr"
[ $status = 0 ] && echo "native, 32-bit and 64-bit: exit $native_rc, the same bytes"
exit $status
