#!/usr/bin/env bash
# The Kistel Wine tests' archives, packed with sarpack or written byte by byte.
#   make-fixture.sh ascii SARPACK FOLDER
#     FOLDER/test.sar: a folder of ASCII names (every file system agrees on them) with a small
#     JPEG-like member, a 70,000-byte one, an empty one and a text with CR LF;
#     FOLDER/bad.sar: a hostile archive whose one entry lies beyond its end;
#     FOLDER/long.sar: one empty member whose name is 199 bytes, the longest there is, so that its
#     aliases fill their field.
#   make-fixture.sh cp932 SARPACK FOLDER WIDE_NAME
#     FOLDER/names.sar: members with code page 932 names (packed from UTF-8 file names; 表 and ソ
#     end in the byte of "\"), and a copy of it at FOLDER/WIDE_NAME/names.sar.
set -euo pipefail
kind=$1 sarpack=$2 dir=$3
rm -rf "$dir"
case $kind in
ascii)
    mkdir -p "$dir/in/img" "$dir/in/docs"
    printf '\377\330\000\r\n\032jpeg' >"$dir/in/a.jpg"
    head -c 70000 /dev/urandom >"$dir/in/img/b.png"
    : >"$dir/in/empty.txt"
    printf 'line one\r\nline two\n' >"$dir/in/docs/readme.txt"
    "$sarpack" "$dir/in" "$dir/test.sar"
    printf '\377\377\000\000\000\017a\000\000\000\000\000\000\000\000\001' >"$dir/bad.sar"
    {
        printf '\000\001\000\000\000\326'
        printf 'n%.0s' $(seq 199)
        head -c 9 /dev/zero
    } >"$dir/long.sar"
    ;;
cp932)
    wide=$4
    mkdir -p "$dir/in/表示" "$dir/in/docs" "$dir/$wide"
    printf '\377\330jpeg of a source' >"$dir/in/表示/ソース.jpg"
    printf 'full width' >"$dir/in/ａ全角.txt"
    printf 'read me\r\n' >"$dir/in/docs/readme.txt"
    "$sarpack" "$dir/in" "$dir/names.sar"
    cp "$dir/names.sar" "$dir/$wide/names.sar"
    ;;
*)
    echo "make-fixture.sh: unknown kind $kind" >&2
    exit 2
    ;;
esac
