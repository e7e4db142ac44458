#!/usr/bin/env bash
# spihost convert under Wine: spihost.exe of each Windows build with the .spi (.sph) files beside
# it converts the fixture set of the native test (tests/tools/spihost/convert_fixtures.sh) to the
# same tree, names (UTF-16 on the Windows side) and pixels as the native build, its PNGs written
# through the system's imaging component. Then a first-match layout: an outside-style plug-in
# (the test plug-in, under a name that sorts first) in a folder with Pictorn and Kistel takes its
# own pictures, files and archive members alike, and ours the rest. (t.tpic and t.sar share a stem,
# so the PNG of t.tpic is named t.tpic.png, and t.sar's members go to t.sar/, as t.tpic comes first.)
set -uo pipefail
dist=${TOOLKIT_DIST:?}
work=${TOOLKIT_WORK:?}
source_dir=${TOOLKIT_SOURCE:?}
rm -rf "$work"
mkdir -p "$work"
failures=0
check() {
    local what=$1
    shift
    if "$@"; then echo "ok: $what"; else
        echo "FAILED: $what" >&2
        failures=$((failures + 1))
    fi
}
rgba() { convert "$1" -depth 8 rgba:- | md5sum | cut -d' ' -f1; }
tree_of() { (cd "$1" && find . -mindepth 1 | LC_ALL=C sort); }
# Same tree, and each file the same: PNGs by their pixels (the encoders differ), others by bytes.
# `$3` names files the Windows side may give otherwise (the stand-in ifjpeg of the Windows builds
# reads no JPEG, so a JPEG pair is copied there).
same_output() {
    local native=$1 windows=$2 f ok=0
    if [ "$(tree_of "$native" | sed 's|jpeg/pair.png|jpeg/pair.jpg|')" != "$(tree_of "$windows")" ]; then
        diff <(tree_of "$native") <(tree_of "$windows") >&2
        return 1
    fi
    while read -r f; do
        case $f in
        ./in/data/bmp/pic.png)
            # The stand-in ifjpeg differs between the builds (the wrappers read a BMP through
            # it): on Windows the picture must be the BMP's own pixels.
            [ "$(rgba s/bmp/pic.bmp)" = "$(rgba "$windows/$f")" ] || {
                echo "differs: $f" >&2
                ok=1
            } ;;
        *.png) [ "$(rgba "$native/$f")" = "$(rgba "$windows/$f")" ] || {
            echo "differs: $f" >&2
            ok=1
        } ;;
        *) [ -e "$native/$f" ] || continue; cmp -s "$native/$f" "$windows/$f" || {
            echo "differs: $f" >&2
            ok=1
        } ;;
        esac
    done < <(cd "$windows" && find . -type f -not -name pair.jpg)
    return $ok
}

. "$source_dir/tests/tools/spihost/convert_fixtures.sh"
make_convert_fixtures "$work" "$dist"
cd "$work" || exit 1

"$dist/spihost" convert in hostile.sar -o native -j 4 >native.txt 2>native.err
check "native run (broken.pdt and the name '..' fail)" test $? = 1
for flavour in win32 win64; do
    var=TOOLKIT_${flavour^^}_DIST
    windist=${!var:?}
    wine "$windist/spihost.exe" convert in hostile.sar -o "$flavour" -j 4 >"$flavour.txt" 2>"$flavour.err"
    check "$flavour: exit status 1 as natively" test $? = 1
    check "$flavour: the same failures" test "$(grep -c '^spihost: failed' "$flavour.err")" = 2
    check "$flavour: the same warnings" test "$(grep '^spihost: warning' "$flavour.err" | sed 's/\r$//')" = \
        "$(grep '^spihost: warning' native.err)"
    check "$flavour: the same tree, names and pixels" same_output native "$flavour"
    check "$flavour: nothing outside the output folder" \
        test -z "$(find . -name evil.txt | grep -Ev '^\./(native|win32|win64)/hostile/evil\.txt$')"
    wine "$windist/spihost.exe" convert in hostile.sar -o "$flavour" -j 4 >"$flavour-2.txt" 2>/dev/null
    check "$flavour: a second run writes nothing" grep -q '^0 converted, 0 copied, 22 skipped, 2 failed' "$flavour-2.txt"
    check "$flavour: no temporary file left" test -z "$(find "$flavour" -name '*.partial~')"
done

# ---- a first-match layout with an outside-style plug-in ----
# TPIC pictures (the test plug-in's format): a file and a member of an archive.
printf 'TPIC\003\002\000\000\377\000\377\000\377\000\000\000\000\000\200\200\200\377\377\377' >t.tpic
mkdir -p fm/src
cp t.tpic fm/src/member.tpic
cp in/pictures/M1.PDT fm/src/m.pdt
"$dist/sarpack" fm/src fm/t.sar >/dev/null
for flavour in win32 win64; do
    var=TOOLKIT_${flavour^^}_DIST
    windist=${!var:?}
    ext=spi
    [ $flavour = win64 ] && ext=sph
    plugins=fm/plugins-$flavour
    mkdir -p "$plugins"
    cp "$windist/TestPlugin.$ext" "$plugins/0outside.$ext"
    cp "$windist/Pictorn.$ext" "$windist/Kistel.$ext" "$plugins/"
    wine "$windist/spihost.exe" convert t.tpic fm/t.sar -o "fm/out-$flavour" --plugins "$plugins" -j 3 \
        >"fm/$flavour.txt" 2>"fm/$flavour.err"
    check "$flavour first-match: done" grep -q '^3 converted, 0 copied, 0 skipped, 0 failed' "fm/$flavour.txt"
    wine "$windist/spihost.exe" "$windist/TestPlugin.$ext" picture t.tpic -o "fm/expected-$flavour.png" >/dev/null
    check "$flavour first-match: the outside plug-in's picture" \
        test "$(rgba "fm/out-$flavour/t.tpic.png")" = "$(rgba "fm/expected-$flavour.png")"
    check "$flavour first-match: its picture as an archive member" \
        test "$(rgba "fm/out-$flavour/t.sar/member.png")" = "$(rgba "fm/expected-$flavour.png")"
    check "$flavour first-match: ours for the PDT10 member" \
        test "$(rgba "fm/out-$flavour/t.sar/m.png")" = "$(rgba native/in/pictures/M1.png)"
done

# ---- a nested archive whose member name is not ASCII ----
# The member name is code page 932 bytes: the temporary copy takes only an ASCII extension.
mkdir -p na/inner na/top
printf 'inner\n' >na/inner/a.txt
"$dist/sarpack" na/inner "na/top/画像.sar" >/dev/null
"$dist/sarpack" na/top na/top.sar >/dev/null
for flavour in win32 win64; do
    var=TOOLKIT_${flavour^^}_DIST
    windist=${!var:?}
    wine "$windist/spihost.exe" convert na/top.sar -o "na/out-$flavour" >"na/$flavour.txt" 2>"na/$flavour.err"
    check "$flavour: a nested archive named 画像.sar is walked (exit $?)" \
        grep -q '^0 converted, 1 copied, 0 skipped, 0 failed' "na/$flavour.txt"
    check "$flavour: its member lands in 画像/" cmp -s na/inner/a.txt "na/out-$flavour/top/画像/a.txt"
done

# ---- output paths: deep ones, and errors in words ----
# A nested archive whose members lie deep: the output path passes 260 characters.
long=$(printf 'f%.0s' $(seq 60))
mkdir -p "deep/s2/$long/$long/$long" "deep/s1/$long/$long/$long"
printf 'deep\n' >"deep/s2/$long/$long/$long/x.txt"
"$dist/sarpack" deep/s2 "deep/s1/$long/$long/$long/a.sar" >/dev/null
"$dist/sarpack" deep/s1 deep/top.sar >/dev/null
for flavour in win32 win64; do
    var=TOOLKIT_${flavour^^}_DIST
    windist=${!var:?}
    wine "$windist/spihost.exe" convert deep/top.sar -o "deep/out-$flavour" >"deep/$flavour.txt" 2>/dev/null
    check "$flavour: a member deeper than 260 characters is written" \
        cmp -s "deep/s2/$long/$long/$long/x.txt" "deep/out-$flavour/top/$long/$long/$long/a/$long/$long/$long/x.txt"
    wine "$windist/spihost.exe" convert deep/top.sar -o "$(printf 'g%.0s' $(seq 300))" >/dev/null 2>"deep/$flavour.err"
    check "$flavour: a Windows error in words, then its code" \
        grep -qE 'cannot make the output folder g+: [A-Za-z][^(]* \(Windows error [0-9]+\)' "deep/$flavour.err"
done

echo "$failures failed"
[ $failures = 0 ]
