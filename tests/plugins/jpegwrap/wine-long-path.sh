#!/usr/bin/env bash
# A picture at the end of a path longer than the system's ANSI file calls take (over 260 UTF-16
# units): the wrappers' wide exports read it themselves and hand the outside plug-in its bytes, so
# it decodes just as at a short path. Through the ANSI exports the host cannot name it at all.
#
#   wine-long-path.sh PICTURE.bmp
# Environment: TOOLKIT_WIN32_DIST, TOOLKIT_WIN64_DIST, TOOLKIT_WORK, WINEPREFIX.
set -uo pipefail
picture=$1
work=${TOOLKIT_WORK:?}
rm -rf "$work"; mkdir -p "$work"
status=0

# Folders of 40 characters until the Windows form of the picture's path (Z: and the Unix path)
# passes 261 units.
deep=$work/deep name=/pair.bmp
while [ $(( ${#deep} + 2 + ${#name} )) -le 261 ]; do
    deep=$deep/folder-of-forty-characters-for-the-path
done
mkdir -p "$deep"
cp "$picture" "$deep/pair.bmp"
cp "$picture" "$deep/pair.jpgc"
cp "$picture" "$work/pair.jpgc"

check() { # description command... (compared with the same command on the short path)
    local what=$1; shift
    local long short rc_long rc_short
    long=$("$@" "$deep" 2>&1); rc_long=$?
    short=$("$@" "$work" 2>&1); rc_short=$?
    if [ "$rc_long" != 0 ] || [ "$long" != "$short" ] || [ "$rc_short" != 0 ]; then
        echo "FAIL $what: at the long path '$long' exit $rc_long, at a short one '$short' exit $rc_short" >&2
        status=1
    else
        echo "ok   $what"
    fi
}

cp "$picture" "$work/pair.bmp"
for flavour in win32 win64; do
    if [ $flavour = win32 ]; then dist=$TOOLKIT_WIN32_DIST ext=spi; else dist=$TOOLKIT_WIN64_DIST ext=sph; fi
    plugins=$work/$flavour
    mkdir -p "$plugins"
    cp "$dist/spihost.exe" "$dist/Tessik.$ext" "$dist/Ondelva.$ext" "$dist/ifjpeg.$ext" "$plugins/"
    pictureinfo() { wine "$plugins/spihost.exe" "$plugins/$1.$ext" pictureinfo "$3/$2" --wide; }
    picture() {
        wine "$plugins/spihost.exe" "$plugins/$1.$ext" picture "$3/$2" -o "$work/$flavour-$1.bmp" --wide &&
            md5sum <"$work/$flavour-$1.bmp"
    }
    check "$flavour Tessik pictureinfo --wide at $(( ${#deep} + 2 + ${#name} )) characters" pictureinfo Tessik pair.bmp
    check "$flavour Tessik picture --wide" picture Tessik pair.bmp
    check "$flavour Ondelva picture --wide" picture Ondelva pair.jpgc
done
exit $status
