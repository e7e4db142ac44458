# The fixtures of spihost convert's tests, built by the tests themselves (sourced):
# make_convert_fixtures WORK DIST writes, with DIST's pdt10enc and sarpack and ImageMagick,
#   WORK/in/pictures   PDT10 with masks (M1.PDT, m2.pdt of an odd size), without (P1.PDT), a text
#                      no plug-in reads (note.txt) and a PDT10 cut short (broken.pdt)
#   WORK/in/data.sar   a SAR of WORK/s: PDT10s, a 24-bit and an 8-bit BMP, a JPEG pair, a nested
#                      SAR (of WORK/inner) and code page 932 names (名前\背景.pdt)
#   WORK/hostile.sar   names that climb out, absolute and drive names, device names, a repeated
#                      name, characters a file name cannot hold, bytes that are not code page 932
#   WORK/src           the source pictures
make_convert_fixtures() {
    local w=$1 d=$2
    mkdir -p "$w/src" "$w/in/pictures" "$w/s/pdt" "$w/s/bmp" "$w/s/jpeg" "$w/s/名前" "$w/inner"
    convert -size 64x48 gradient:red-blue -depth 8 \( -size 64x48 gradient:black-white -rotate 90 \) -alpha off \
        -compose CopyOpacity -composite "PNG32:$w/src/masked.png"
    convert -size 33x17 plasma:fractal -seed 3 -depth 8 -alpha set -channel A -fx 'i/w' "PNG32:$w/src/odd.png"
    convert -size 40x30 -seed 5 plasma:fractal -depth 8 "PNG24:$w/src/plain.png"
    enc() { "$d/pdt10enc" "$@" >/dev/null; }
    enc "$w/src/masked.png" "$w/in/pictures/M1.PDT"
    enc "$w/src/odd.png" "$w/in/pictures/m2.pdt"
    enc "$w/src/plain.png" "$w/in/pictures/P1.PDT" --no-mask
    printf 'plain text, no plug-in reads it\n' >"$w/in/pictures/note.txt"
    head -c 3000 "$w/in/pictures/M1.PDT" | head -c 100 >"$w/in/pictures/broken.pdt" # magic, then cut short
    cp "$w/in/pictures/M1.PDT" "$w/s/pdt/x.pdt"
    cp "$w/in/pictures/P1.PDT" "$w/s/pdt/y.pdt"
    cp "$w/in/pictures/m2.pdt" "$w/s/名前/背景.pdt"
    convert -size 30x40 -seed 7 plasma:fractal -depth 8 "BMP3:$w/s/bmp/pic.bmp"
    convert -size 17x20 -seed 9 plasma:fractal -depth 8 -colors 16 -type Palette "BMP3:$w/s/bmp/pal.bmp"
    # A side-by-side pair: the picture on the left, its mask on the right.
    convert -size 32x32 gradient:yellow-navy \( -size 32x32 radial-gradient:white-black \) +append -quality 95 \
        "$w/s/jpeg/pair.jpg"
    enc "$w/src/plain.png" "$w/inner/z.pdt" --no-mask
    printf 'inner text\n' >"$w/inner/日本語.txt"
    "$d/sarpack" "$w/inner" "$w/s/inner.sar" >/dev/null
    "$d/sarpack" "$w/s" "$w/in/data.sar" >/dev/null
    # A hostile archive: names that climb out, absolute and drive names, device names, a repeated
    # name, characters a file name cannot hold and bytes that are not code page 932 text.
    python3 - "$w/hostile.sar" <<'EOF'
import struct, sys
names = [b"..\\..\\evil.txt", b"\\abs.txt", b"c:\\drive.txt", b"CON", b"sub\\nul.txt", b"dup.txt", b"dup.txt",
         b"a<b>?.txt", b"\x82.txt", b"ok.txt", b".."]
records, data = b"", b""
for i, n in enumerate(names):
    body = b"member %d\n" % i
    records += n + b"\0" + struct.pack(">II", len(data), len(body))
    data += body
open(sys.argv[1], "wb").write(struct.pack(">HI", len(names), 6 + len(records)) + records + data)
EOF
}
