#!/bin/sh
# to-windows-text.sh CP932|ASCII IN OUT: a UTF-8 text with LF lines as a Windows text file, in
# code page 932 or plain ASCII, every line ending CR LF. Fails on a character the code page
# cannot hold rather than writing a substitute.
set -eu
encoding=$1 in=$2 out=$3
tmp="$out.tmp"
sed 's/\r$//; s/$/\r/' "$in" | iconv -f UTF-8 -t "$encoding" > "$tmp" || { rm -f "$tmp"; echo "to-windows-text: $in holds a character $encoding cannot hold" >&2; exit 1; }
mv "$tmp" "$out"
