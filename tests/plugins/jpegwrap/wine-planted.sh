#!/usr/bin/env bash
# The Windows wrappers bind the ifjpeg plug-in lying next to them, or else the one next to the host
# program, and nothing else: with neither, IsSupported gives 0 and GetPictureInfo and GetPicture
# give 1, even while an ifjpeg DLL of the right name sits in the current folder and in a folder on
# PATH. With the stand-in copied next to spihost.exe (in a folder of its own), and then next to
# the wrappers, the same calls succeed, which proves the first runs could tell. Each call is made
# through the ANSI and the wide exports. Last, the wrappers and the stand-in lie together under a
# folder that no ANSI code page can name: the stand-in is still found and decodes.
#
#   wine-planted.sh PICTURE.bmp WIDE_FOLDER_NAME
# Environment: TOOLKIT_WIN32_DIST, TOOLKIT_WIN64_DIST, TOOLKIT_WORK, WINEPREFIX.
set -uo pipefail
picture=$1 wide_name=$2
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
    alone=$work/$flavour/alone host=$work/$flavour/host planted=$work/$flavour/cwd onpath=$work/$flavour/path
    mkdir -p "$alone" "$host" "$planted" "$onpath"
    cp "$dist/spihost.exe" "$host/"
    # The stand-in under both names a bare-name load could look for.
    for folder in "$planted" "$onpath"; do
        cp "$dist/ifjpeg.$ext" "$folder/ifjpeg.spi"
        cp "$dist/ifjpeg.$ext" "$folder/ifjpeg.sph"
    done
    for name in Ondelvam Ondelva Tessik Tessikm; do
        cp "$dist/$name.$ext" "$alone/"
        for mode in "" --wide; do
            # The binding does not depend on the export called: one variant is enough for --wide.
            [ "$mode" = --wide ] && [ "$name" != Tessik ] && continue
            (
                cd "$planted" || exit 1
                export WINEPATH="$(winepath -w "$onpath" 2>/dev/null)"
                where="stand-in only in the current folder and on PATH $mode"
                expect "$flavour $name supported, $where" 0 0 \
                    wine "$host/spihost.exe" "$alone/$name.$ext" supported "$picture" $mode
                expect "$flavour $name supported --handle, $where" 0 0 \
                    wine "$host/spihost.exe" "$alone/$name.$ext" supported "$picture" --handle $mode
                expect "$flavour $name pictureinfo, $where" "" 1 \
                    wine "$host/spihost.exe" "$alone/$name.$ext" pictureinfo "$picture" $mode
                expect "$flavour $name picture, $where" "" 1 \
                    wine "$host/spihost.exe" "$alone/$name.$ext" picture "$picture" -o "$work/$flavour-$name.bmp" $mode
                exit $status
            ) || status=1
        done
    done
    # Beside the host program: taken.
    cp "$dist/ifjpeg.$ext" "$host/"
    for mode in "" --wide; do
        (
            cd "$planted" || exit 1
            expect "$flavour Tessik supported, stand-in next to the host program $mode" 1 0 \
                wine "$host/spihost.exe" "$alone/Tessik.$ext" supported "$picture" $mode
            expect "$flavour Ondelva picture, stand-in next to the host program $mode" "" 0 \
                wine "$host/spihost.exe" "$alone/Ondelva.$ext" picture "$picture" -o "$work/$flavour-host$mode.bmp" $mode
            exit $status
        ) || status=1
    done
    # Beside the wrappers (and no longer beside the host program): taken.
    rm "$host/ifjpeg.$ext"
    cp "$dist/ifjpeg.$ext" "$alone/"
    (
        cd "$planted" || exit 1
        expect "$flavour Tessik supported, stand-in next to it" 1 0 \
            wine "$host/spihost.exe" "$alone/Tessik.$ext" supported "$picture"
        expect "$flavour Tessik supported --wide, stand-in next to it" 1 0 \
            wine "$host/spihost.exe" "$alone/Tessik.$ext" supported "$picture" --wide
        exit $status
    ) || status=1
    # Both under a folder only wide names reach.
    wide=$work/$flavour/$wide_name
    mkdir -p "$wide"
    cp "$dist/Tessik.$ext" "$dist/ifjpeg.$ext" "$wide/"
    for mode in "" --wide; do
        expect "$flavour Tessik picture, wrapper and stand-in under $wide_name $mode" "" 0 \
            wine "$host/spihost.exe" "$wide/Tessik.$ext" picture "$picture" -o "$work/$flavour-wide$mode.bmp" $mode
    done
done
exit $status
