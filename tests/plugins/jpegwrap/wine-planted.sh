#!/usr/bin/env bash
# The Windows wrappers bind the ifjpeg plug-in lying next to them and nothing else: with none next
# to them, IsSupported gives 0 and GetPictureInfo and GetPicture give 1, even while an ifjpeg DLL
# of the right name sits in the current folder (and spihost.exe's own folder holds none). With the
# stand-in copied next to them, the same calls succeed, which proves the first run could tell.
#
#   wine-planted.sh PICTURE.bmp
# Environment: TOOLKIT_WIN32_DIST, TOOLKIT_WIN64_DIST, TOOLKIT_WORK, WINEPREFIX.
set -uo pipefail
picture=$1
work=${TOOLKIT_WORK:?}
rm -rf "$work"; mkdir -p "$work"
status=0

expect() { # description expected-stdout expected-status command...
    local what=$1 want_out=$2 want_status=$3; shift 3
    local out rc
    out=$("$@" 2>"$work/stderr"); rc=$?
    out=${out%$'\r'}
    if [ "$out" != "$want_out" ] || [ "$rc" != "$want_status" ]; then
        echo "FAIL $what: got '$out' exit $rc, want '$want_out' exit $want_status" >&2
        cat "$work/stderr" >&2
        status=1
    else
        echo "ok   $what"
    fi
}

for flavour in win32 win64; do
    if [ $flavour = win32 ]; then dist=$TOOLKIT_WIN32_DIST ext=spi; else dist=$TOOLKIT_WIN64_DIST ext=sph; fi
    alone=$work/$flavour/alone planted=$work/$flavour/cwd
    mkdir -p "$alone" "$planted"
    cp "$dist/spihost.exe" "$alone/"
    # The stand-in under both names a bare-name load could look for.
    cp "$dist/ifjpeg.$ext" "$planted/ifjpeg.spi"
    cp "$dist/ifjpeg.$ext" "$planted/ifjpeg.sph"
    for name in Ondelvam Ondelva Tessik Tessikm; do
        cp "$dist/$name.$ext" "$alone/"
        (
            cd "$planted" || exit 1
            expect "$flavour $name supported, stand-in only in the current folder" 0 0 \
                wine "$alone/spihost.exe" "$alone/$name.$ext" supported "$picture"
            expect "$flavour $name supported --handle, stand-in only in the current folder" 0 0 \
                wine "$alone/spihost.exe" "$alone/$name.$ext" supported "$picture" --handle
            expect "$flavour $name pictureinfo, stand-in only in the current folder" "" 1 \
                wine "$alone/spihost.exe" "$alone/$name.$ext" pictureinfo "$picture"
            expect "$flavour $name picture, stand-in only in the current folder" "" 1 \
                wine "$alone/spihost.exe" "$alone/$name.$ext" picture "$picture" -o "$work/$flavour-$name.bmp"
            exit $status
        ) || status=1
    done
    cp "$dist/ifjpeg.$ext" "$alone/"
    (
        cd "$planted" || exit 1
        expect "$flavour Tessik supported, stand-in next to it" 1 0 \
            wine "$alone/spihost.exe" "$alone/Tessik.$ext" supported "$picture"
        exit $status
    ) || status=1
done
exit $status
