#!/usr/bin/env bash
# spihost convert on cases that once went wrong, with the Linux build's plug-ins: names that meet
# (an archive's folder beside a real folder, two archives of one stem, an archive member beside a
# member folder of its stem), option spellings, inputs that are not files.
set -uo pipefail
. "$(dirname "$0")/convert_common.sh"
tree_of() { (cd "$1" && find . -mindepth 1 | LC_ALL=C sort); }
cd "$work" || exit 1

# ---- names that meet: nothing may be lost ----
# in/DATA.sar and in/DATA.pak (two archives of one stem) beside a folder in/DATA/, and
# in/mem.sar holding a member sub.sar beside members sub\in.txt.
mkdir -p a b n m/sub in/DATA
echo a >a/x.txt
echo b >b/y.txt
echo real >in/DATA/z.txt
echo nested >n/q.txt
echo top >m/top.txt
echo sub >m/sub/in.txt
"$dist/sarpack" a in/DATA.sar >/dev/null
"$dist/sarpack" b in/DATA.pak >/dev/null
"$dist/sarpack" n m/sub.sar >/dev/null
"$dist/sarpack" m in/mem.sar >/dev/null
"$host" convert in -o out -j 2 >meet.txt 2>meet.err
status=$?
cat meet.err >&2
check "names that meet: exit 0" test $status = 0
check "names that meet: every member written, none skipped" grep -qx '0 converted, 6 copied, 0 skipped, 0 failed' meet.txt
expected='./in
./in/DATA
./in/DATA.pak
./in/DATA.pak/y.txt
./in/DATA.sar
./in/DATA.sar/x.txt
./in/DATA/z.txt
./in/mem
./in/mem/sub
./in/mem/sub.sar
./in/mem/sub.sar/q.txt
./in/mem/sub/in.txt
./in/mem/top.txt'
check "names that meet: each archive in a folder of its own" test "$(tree_of out)" = "$expected"
for w in "in/DATA.sar: another entry has the name of this archive's folder; its members go to DATA.sar/" \
    "in/DATA.pak: another entry has the name of this archive's folder; its members go to DATA.pak/" \
    "in/mem.sar : sub.sar: another entry has the name of this archive's folder; its members go to sub.sar/"; do
    check "a warning names it: $w" grep -qF "spihost: warning: $w" meet.err
done
"$host" convert in -o out -j 2 >meet2.txt 2>/dev/null
check "names that meet: a second run names alike and writes nothing" \
    grep -qx '0 converted, 0 copied, 6 skipped, 0 failed' meet2.txt

# ---- -j N and -jN are one option ----
for spelling in "-j 3" -j3 "--jobs 3"; do
    # shellcheck disable=SC2086
    "$host" convert in/DATA -o "jobs$spelling" $spelling >jobs.txt 2>jobs.err
    check "convert $spelling: accepted" grep -qx '0 converted, 1 copied, 0 skipped, 0 failed' jobs.txt
done
for bad in -j0 -jx "-j 257" -j; do
    # shellcheck disable=SC2086
    "$host" convert in/DATA -o badjobs $bad >/dev/null 2>jobs.err
    status=$?
    check "convert $bad: a usage error (2) that names -j" \
        test $status = 2 -a "$(grep -c -- '-j takes a number of workers\|-j needs a value' jobs.err)" = 1
done

# ---- an input that is not a file ----
mkfifo pipe
timeout 20 "$host" convert pipe in/DATA/z.txt -o fifo-out >fifo.txt 2>fifo.err
status=$?
check "a pipe as input: exit 1, not a hang" test $status = 1
check "a pipe as input: named as not a regular file" grep -qF "spihost: failed: pipe: not a regular file" fifo.err
check "a pipe as input: counted failed, the rest done" grep -qx '0 converted, 1 copied, 0 skipped, 1 failed' fifo.txt
check "a pipe as input: nothing written for it" test ! -e fifo-out/pipe

# ---- ifjpeg in the plug-in folder with the JPEG wrappers ----
# Named so that ifjpeg.so sorts first (as ifjpeg.spi does on Windows, letter case ignored): with a
# wrapper loaded it is asked last, so a side-by-side pair comes out split and an ordinary photo,
# which no wrapper splits, still converts.
mkdir -p jp/plugins jp/in
cp "$dist/ifjpeg.so" jp/plugins/ifjpeg.so
cp "$dist/Tessik.so" jp/plugins/tessik.so
cp "$dist/Ondelva.so" jp/plugins/ondelva.so
convert \( -size 32x32 xc:white -fill red -draw 'rectangle 8,8 24,24' \) \
    \( -size 32x32 xc:white -fill black -draw 'rectangle 12,12 20,20' \) +append \
    -sampling-factor 1x1 -quality 100 jp/in/pair.jpg
convert -size 40x30 -seed 5 plasma:fractal -quality 90 jp/in/photo.jpg
"$host" convert jp/in -o jp/out --plugins jp/plugins >jp/out.txt 2>jp/out.err
check "wrappers beside ifjpeg: both converted" grep -qx '2 converted, 0 copied, 0 skipped, 0 failed' jp/out.txt
"$host" jp/plugins/tessik.so picture jp/in/pair.jpg -o jp/tessik.png >/dev/null
check "wrappers beside ifjpeg: the pair split by the wrapper" \
    test "$(identify -format %wx%h jp/out/in/pair.png)" = 32x32 -a \
    "$(convert jp/out/in/pair.png -depth 8 rgb:- | md5sum)" = "$(convert jp/tessik.png -depth 8 rgb:- | md5sum)"
check "wrappers beside ifjpeg: the photo unsplit" test "$(identify -format %wx%h jp/out/in/photo.png)" = 40x30

# ---- the second pass keeps the wrappers' own-extension rule ----
# Ondelva alone in the folder (its ifjpeg is the one beside spihost): an ordinary JPEG under .jpg,
# which its IsSupported refuses by the name, is not split through GetPictureInfo either; the same
# bytes as .jpgc are.
mkdir -p od/plugins od/in
cp "$dist/Ondelva.so" od/plugins/
cp jp/in/photo.jpg od/in/photo.jpg
cp jp/in/photo.jpg od/in/photo.jpgc
"$host" convert od/in -o od/out --plugins od/plugins >od/out.txt 2>od/out.err
check "second pass: the .jpg copied, the .jpgc converted" grep -qx '1 converted, 1 copied, 0 skipped, 0 failed' od/out.txt
check "second pass: the photo copied as it is" cmp -s od/in/photo.jpg od/out/in/photo.jpg
check "second pass: the .jpgc split by Ondelva" test "$(identify -format %wx%h od/out/in/photo.jpgc.png)" = 20x30

echo "$failures failed"
[ $failures = 0 ]
