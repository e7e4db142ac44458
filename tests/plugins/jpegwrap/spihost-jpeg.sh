#!/usr/bin/env bash
# A user's road on Linux: spihost splits a side-by-side JPEG (a red circle beside its black mask)
# through the wrapper Tessik and the ifjpeg stand-in, into a 40 x 30 picture keyed in green.
#   spihost-jpeg.sh CONVERT DIST WORK
set -euo pipefail
convert=$1 dist=$2 d=$3
rm -rf "$d"
mkdir -p "$d"
"$convert" -size 40x30 xc:white -fill red -draw 'circle 20,15 20,5' \
    \( -size 40x30 xc:white -fill black -draw 'circle 20,15 20,5' \) +append -quality 95 "$d/pair.jpg"
"$dist/spihost" "$dist/Tessik.so" pictureinfo "$d/pair.jpg" | grep -q 'width=40 height=30'
"$dist/spihost" "$dist/Tessik.so" picture "$d/pair.jpg" -o "$d/out.png"
test "$("$convert" "$d/out.png" -format '%w %h' info:)" = '40 30'
test "$("$convert" "$d/out.png" -format '%[pixel:p{0,0}]' info:)" = 'srgb(0,255,0)'
