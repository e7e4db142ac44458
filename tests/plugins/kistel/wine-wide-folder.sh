#!/usr/bin/env bash
# GetFileW writes a member whose stored name is code page 932 text into a folder that no ANSI code
# page can name, under the member's own name: the file appears, as UTF-16 names reach the disk, with
# the name and the bytes of the file the archive was packed from. Both Windows flavours; an alias
# request writes the stored name.
#
#   wine-wide-folder.sh ARCHIVE MEMBER_REQUESTED STORED_FILE_NAME SOURCE_FILE FOLDER_NAME
# Environment: TOOLKIT_WIN32_DIST, TOOLKIT_WIN64_DIST, TOOLKIT_WORK, WINEPREFIX.
set -uo pipefail
archive=$1 requested=$2 stored=$3 source=$4 folder=$5
work=${TOOLKIT_WORK:?}
rm -rf "$work"
status=0
for flavour in win32 win64; do
    if [ $flavour = win32 ]; then dist=$TOOLKIT_WIN32_DIST ext=spi; else dist=$TOOLKIT_WIN64_DIST ext=sph; fi
    out=$work/$flavour/$folder
    mkdir -p "$out"
    if ! wine "$dist/spihost.exe" "$dist/Kistel.$ext" extract "$archive" "$requested" -o "$out" --to-folder --wide \
        >"$work/$flavour.stdout" 2>"$work/$flavour.stderr"; then
        echo "FAIL $flavour: GetFileW did not write the member" >&2
        cat "$work/$flavour.stderr" >&2
        status=1
    elif ! cmp "$out/$stored" "$source"; then
        echo "FAIL $flavour: $out holds $(ls "$out"), not $stored with the packed bytes" >&2
        status=1
    else
        echo "ok   $flavour wrote $folder/$stored"
    fi
    # A second extraction must not replace the file: 9, and the file as it was.
    wine "$dist/spihost.exe" "$dist/Kistel.$ext" extract "$archive" "$requested" -o "$out" --to-folder --wide \
        >/dev/null 2>"$work/$flavour.again"
    if ! grep -q 'returned 9' "$work/$flavour.again" || ! cmp -s "$out/$stored" "$source"; then
        echo "FAIL $flavour: extracting again did not leave the existing file alone" >&2
        status=1
    fi
done
exit $status
