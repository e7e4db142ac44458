#!/usr/bin/env bash
# spihost convert end to end with the plug-ins of the Linux build (its own folder, as by default):
# a folder of PDT10 pictures with and without masks, a SAR holding PDT10s, BMPs, a JPEG pair, a
# nested archive and code page 932 names, a file no plug-in reads, a broken picture and a hostile
# archive. The output tree, names and pixels are checked against the plug-ins' own single-file
# results (spihost PLUGIN picture / extract), read back by ImageMagick; nothing may appear outside
# the output folder; a second run writes nothing; a run killed midway leaves only whole files.
set -uo pipefail
. "$(dirname "$0")/convert_common.sh"
# The pixels of a picture as 8-bit RGBA bytes, hashed (an RGB picture reads as opaque).
rgba() { convert "$1" -depth 8 rgba:- | md5sum | cut -d' ' -f1; }
# The PDT10 picture `$1` as Plexar gives it: the full member's colours, the mask member as alpha.
plexar_rgba() {
    "$host" "$dist/Plexar.so" extract "$1" F.BMP -o "$work/f.bmp" >/dev/null &&
        "$host" "$dist/Plexar.so" extract "$1" A.BMP -o "$work/a.bmp" >/dev/null &&
        convert "$work/f.bmp" \( "$work/a.bmp" -colorspace gray \) -alpha off -compose CopyOpacity -composite \
            -depth 8 rgba:- | md5sum | cut -d' ' -f1
}
# The first plug-in of the folder, in byte order, whose IsSupported takes the file.
first_match() {
    local p
    for p in $(printf '%s\n' "$dist"/*.so | LC_ALL=C sort); do
        if [ "$("$host" "$p" supported "$1" 2>/dev/null)" = 1 ]; then
            echo "$p"
            return
        fi
    done
}
tree_of() { (cd "$1" && find . -mindepth 1 | LC_ALL=C sort); }
snapshot() { (cd "$1" && find . -printf '%p %s %T@ %i\n' | LC_ALL=C sort); }

# ---- fixtures ----
. "$(dirname "$0")/convert_fixtures.sh"
make_convert_fixtures "$work" "$dist"

# ---- the run ----
mkdir -p "$work/o"
out=$work/o/out
"$host" convert "$work/in" "$work/hostile.sar" -o "$out" -j 4 >"$work/stdout" 2>"$work/stderr"
status=$?
cat "$work/stderr" >&2
check "a run with a broken picture exits 1" test $status = 1
check "the summary" grep -qx '10 converted, 12 copied, 0 skipped, 2 failed' "$work/stdout"
check "the broken picture is named with its reason in words" \
    grep -q "^spihost: failed: $work/in/pictures/broken.pdt: .*Pictorn.so GetPicture returned\|^spihost: failed: $work/in/pictures/broken.pdt: the PDT10" "$work/stderr"
check "the member whose name leaves nothing is named" grep -q "^spihost: failed: $work/hostile.sar : \.\.: " "$work/stderr"

expected_tree='./hostile
./hostile/%82.txt
./hostile/_CON
./hostile/a_b__.txt
./hostile/abs.txt
./hostile/c_
./hostile/c_/drive.txt
./hostile/dup (2).txt
./hostile/dup.txt
./hostile/evil.txt
./hostile/ok.txt
./hostile/sub
./hostile/sub/_nul.txt
./in
./in/data
./in/data/bmp
./in/data/bmp/pal.png
./in/data/bmp/pic.png
./in/data/inner
./in/data/inner/z.png
./in/data/inner/日本語.txt
./in/data/jpeg
./in/data/jpeg/pair.png
./in/data/pdt
./in/data/pdt/x.png
./in/data/pdt/y.png
./in/data/名前
./in/data/名前/背景.png
./in/pictures
./in/pictures/M1.png
./in/pictures/P1.png
./in/pictures/m2.png
./in/pictures/note.txt'
check "the output tree mirrors folders and members, names in UTF-8" test "$(tree_of "$out")" = "$expected_tree"
check "nothing beside the output folder" test "$(ls -A "$work/o")" = out
check "nothing climbed out anywhere" test -z "$(find "$work" -name evil.txt -not -path "$out/*")"
for mend in "..\\..\\evil.txt: name mended: a parent-folder step (..) was dropped" \
    "CON: name mended: a device name got a _ before it" \
    "dup.txt: another member has the same name; written as dup (2).txt" \
    "%82.txt: name mended: bytes that are not code page 932 text were written as %XX"; do
    check "a warning names the member: $mend" grep -qF "spihost: warning: $work/hostile.sar : $mend" "$work/stderr"
done
check "the repeated names keep their own bytes" test "$(cat "$out/hostile/dup.txt")$(cat "$out/hostile/dup (2).txt")" = "member 5member 6"

# Pixels against the plug-ins' own results.
check "masked PDT10: Plexar's full colours with its mask as alpha" \
    test "$(rgba "$out/in/pictures/M1.png")" = "$(plexar_rgba "$work/in/pictures/M1.PDT")"
check "odd-sized masked PDT10" test "$(rgba "$out/in/pictures/m2.png")" = "$(plexar_rgba "$work/in/pictures/m2.pdt")"
check "the masked PNG has an alpha channel" test "$(identify -format '%[channels]' "$out/in/pictures/M1.png")" = srgba
"$host" "$dist/Pictorn.so" picture "$work/in/pictures/P1.PDT" -o "$work/p1.png"
check "PDT10 without a mask: Pictorn's picture" test "$(rgba "$out/in/pictures/P1.png")" = "$(rgba "$work/p1.png")"
check "without a mask: 24-bit PNG" test "$(identify -format '%[channels]' "$out/in/pictures/P1.png")" = srgb
check "a member PDT10" test "$(rgba "$out/in/data/pdt/x.png")" = "$(plexar_rgba "$work/s/pdt/x.pdt")"
check "a member with a code page 932 name" test "$(rgba "$out/in/data/名前/背景.png")" = "$(plexar_rgba "$work/s/名前/背景.pdt")"
# A 24-bit BMP is read by the first plug-in that takes it (the JPEG wrappers and ifjpeg read BMP
# too), as that plug-in gives it.
bmp_plugin=$(first_match "$work/s/bmp/pic.bmp")
"$host" "$bmp_plugin" picture "$work/s/bmp/pic.bmp" -o "$work/pic.png"
check "a 24-bit BMP member as the first plug-in that takes it ($(basename "$bmp_plugin")) gives it" \
    test "$(rgba "$out/in/data/bmp/pic.png")" = "$(rgba "$work/pic.png")"
check "an 8-bit BMP member (read by the host itself)" test "$(rgba "$out/in/data/bmp/pal.png")" = "$(rgba "$work/s/bmp/pal.bmp")"
pair_plugin=$(first_match "$work/s/jpeg/pair.jpg")
"$host" "$pair_plugin" picture "$work/s/jpeg/pair.jpg" -o "$work/pair.png"
check "the JPEG pair as the first plug-in that takes it ($(basename "$pair_plugin")) gives it" \
    test "$(rgba "$out/in/data/jpeg/pair.png")" = "$(rgba "$work/pair.png")"
check "the nested archive's members" test "$(rgba "$out/in/data/inner/z.png")" = "$(rgba "$work/p1.png")"
check "a nested text member copied as it is" cmp -s "$out/in/data/inner/日本語.txt" "$work/inner/日本語.txt"
check "a file no plug-in reads is copied" cmp -s "$out/in/pictures/note.txt" "$work/in/pictures/note.txt"

# ---- a second run writes nothing ----
before=$(snapshot "$out")
"$host" convert "$work/in" "$work/hostile.sar" -o "$out" -j 4 >"$work/stdout2" 2>/dev/null
check "a second run converts and copies nothing" grep -q '^0 converted, 0 copied, 22 skipped, 2 failed$' "$work/stdout2"
check "and changes no file" test "$(snapshot "$out")" = "$before"

# ---- one worker gives the same files ----
"$host" convert "$work/in" "$work/hostile.sar" -o "$work/one" -j 1 >/dev/null 2>&1
same=yes
while read -r f; do cmp -s "$out/$f" "$work/one/$f" || same=no; done < <(cd "$out" && find . -type f)
check "one worker writes the same tree and bytes" test "$(tree_of "$work/one")" = "$expected_tree"
check "byte for byte" test $same = yes

# ---- options ----
echo changed >"$out/in/pictures/note.txt"
"$host" convert "$work/in/pictures/note.txt" -o "$out/in/pictures" >/dev/null 2>&1
check "an existing file is kept" test "$(cat "$out/in/pictures/note.txt")" = changed
"$host" convert "$work/in/pictures/note.txt" -o "$out/in/pictures" --overwrite >/dev/null 2>&1
check "--overwrite replaces it" cmp -s "$out/in/pictures/note.txt" "$work/in/pictures/note.txt"
"$host" convert "$work/in/data.sar" -o "$work/po" --pictures-only >/dev/null 2>&1
check "--pictures-only copies nothing" test -z "$(find "$work/po" -type f -not -name '*.png')"
check "--pictures-only still converts" test -f "$work/po/data/pdt/x.png"
"$host" convert "$work/in" -o "$work/dry" --dry-run >"$work/dry.txt" 2>/dev/null
check "--dry-run writes nothing, not even the folder" test ! -e "$work/dry"
check "--dry-run says what it would write" grep -qF "convert $work/in/data.sar : pdt\\x.pdt -> in/data/pdt/x.png" "$work/dry.txt"
"$host" convert "$work/in/pictures/M1.PDT" -o "$work/keyed" --keyed >/dev/null 2>&1
"$host" "$dist/Pictorn.so" picture "$work/in/pictures/M1.PDT" -o "$work/m1keyed.png"
check "--keyed gives what Pictorn composes" test "$(rgba "$work/keyed/M1.png")" = "$(rgba "$work/m1keyed.png")"
check "a missing input is a failure in words" \
    test "$("$host" convert "$work/none.pdt" -o "$work/x" 2>&1 >/dev/null | grep -c "failed: $work/none.pdt: file not found")" = 1
"$host" convert "$work/in/pictures" -o "$work/np" --plugins "$work/src" >/dev/null 2>"$work/np.txt"
check "an empty plug-in folder is named" grep -q "no plug-ins in $work/src" "$work/np.txt"

head -c 3500000 /dev/urandom >"$work/big.bin"
"$host" convert "$work/big.bin" -o "$work/bigout" >/dev/null 2>&1
check "a file larger than a copy's piece is copied whole" cmp -s "$work/big.bin" "$work/bigout/big.bin"
mkdir -p "$work/again"
cp "$work/in/data.sar" "$work/again/data.sar"
"$host" convert "$work/in/data.sar" "$work/again/data.sar" "$work/in/pictures/M1.PDT" -o "$work/two" >/dev/null 2>"$work/two.txt"
check "two inputs of one name land apart" test -f "$work/two/data/pdt/x.png" -a -f "$work/two/data (2)/pdt/x.png"
check "with a warning" grep -q "again/data.sar: another input has the same name; its output is named data (2).sar" "$work/two.txt"

# ---- spihost extract --to-folder writes UTF-8 names through the same rule ----
mkdir "$work/x1"
"$host" "$dist/Kistel.so" extract "$work/in/data.sar" '名前\背景.pdt' -o "$work/x1" --to-folder
check "extract --to-folder writes the name in UTF-8" cmp -s "$work/x1/背景.pdt" "$work/s/名前/背景.pdt"

# ---- a run killed midway leaves only whole files ----
mkdir -p "$work/many"
convert -size 640x480 -seed 11 plasma:fractal -depth 8 -alpha set -channel A -fx 'j/h' "PNG32:$work/src/big.png"
"$dist/pdt10enc" "$work/src/big.png" "$work/many/b000.pdt" >/dev/null
for i in $(seq 1 299); do cp "$work/many/b000.pdt" "$work/many/b$(printf %03d "$i").pdt"; done
"$host" convert "$work/many" -o "$work/killed" -j 2 >/dev/null 2>&1 &
pid=$!
sleep 0.4
kill -9 $pid 2>/dev/null
wait $pid 2>/dev/null
written=$(find "$work/killed" -type f | wc -l)
echo "killed after $written of 300 pictures"
check "the run was killed midway" test "$written" -lt 300
check "no temporary file is left" test -z "$(find "$work/killed" -type f -not -name 'b*.png')"
whole=yes
for f in $(find "$work/killed" -type f); do
    identify -regard-warnings "$f" >/dev/null 2>&1 || whole=no
done
check "every file there is a whole PNG" test $whole = yes
"$host" convert "$work/many" -o "$work/killed" -j 2 >"$work/rerun.txt" 2>/dev/null
check "the rerun does the rest" grep -qx "$((300 - written)) converted, 0 copied, $written skipped, 0 failed" "$work/rerun.txt"

echo "$failures failed"
[ $failures = 0 ]
