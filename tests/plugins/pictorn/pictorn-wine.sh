#!/usr/bin/env bash
# Runs one spihost comparison of Pictorn across the native, 32-bit and 64-bit builds with the
# same settings on every side: the Linux registry layer (a private folder) for the native build
# and Wine's registry for the Windows builds, both written with spihost's reg command.
#
#   pictorn-wine.sh [--dword NAME N | --sz NAME TEXT | --binary NAME HEX]... -- COMPARE-ARGS...
#
# Every run starts from no settings key at all.
set -euo pipefail
key='Software\Hanowa\Susie\Plug-in\Pictorn'
here=$(cd "$(dirname "$0")" && pwd)
: "${TOOLKIT_WORK:?}" "${TOOLKIT_DIST:?}" "${TOOLKIT_WIN32_DIST:?}"
mkdir -p "$TOOLKIT_WORK"
export XDG_CONFIG_HOME="$TOOLKIT_WORK/native-config"
rm -rf "$XDG_CONFIG_HOME"
wine reg delete "HKCU\\$key" /f >/dev/null 2>&1 || true
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    kind=$1 name=$2 value=$3
    shift 3
    "$TOOLKIT_DIST/spihost" reg "$key" "$name" "$kind" "$value"
    wine "$TOOLKIT_WIN32_DIST/spihost.exe" reg "$key" "$name" "$kind" "$value"
done
shift
"$TOOLKIT_SOURCE/tests/wine/spihost-compare.sh" Pictorn "$@"
status=$?
# The bitmaps themselves, byte for byte: an output named {out}.bmp or {out}.png lands beside the
# comparison's own {out}, so it is compared here.
work=$TOOLKIT_WORK/$(echo "Pictorn $*" | md5sum | cut -c1-12)
for native in "$work"/native.out.*; do
    [ -e "$native" ] || continue
    suffix=${native#"$work"/native.out}
    for flavour in win32 win64 win32-wide win64-wide; do
        [ -e "$work/$flavour.status" ] || continue # left out by --ansi-only or --wide-only
        if ! cmp -s "$native" "$work/$flavour.out$suffix"; then
            echo "$flavour's bitmap differs from the native one ($suffix)" >&2
            status=1
        fi
    done
    echo "bitmap of $(wc -c <"$native") bytes compared"
done
if grep -qx 0 "$work/native.status" && grep -q '{out}\.' < <(printf '%s\n' "$@") && ! ls "$work"/native.out.* >/dev/null 2>&1; then
    echo "the native build wrote no bitmap" >&2
    status=1
fi
exit $status
