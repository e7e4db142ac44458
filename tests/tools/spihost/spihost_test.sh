#!/usr/bin/env bash
# spihost with the test plug-in: every command, its exit statuses and messages, and the PNG and
# BMP files it writes, read back by ImageMagick.
set -uo pipefail
dist=${TOOLKIT_DIST:?}
host=$dist/spihost
plugin=$dist/TestPlugin.so
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() { # description, then a command that must succeed
    local what=$1; shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what" >&2; failures=$((failures + 1)); fi
}
status_of() { "$@" >"$work/stdout" 2>"$work/stderr"; echo $?; }

# A 3 x 2 picture: top row red, green, blue; bottom row black, grey, white.
printf 'TPIC\003\002\000\000\377\000\377\000\377\000\000\000\000\000\200\200\200\377\377\377' >"$work/p.tpic"

check "info lists the four entries" test "$("$host" "$plugin" info | cut -f2 | paste -sd'|')" = "00IN|Toolkit test plug-in|*.tpic|Test picture"
check "supported prints 1" test "$("$host" "$plugin" supported "$work/p.tpic")" = 1
check "supported by handle keeps the position" test "$("$host" "$plugin" supported "$work/p.tpic" --handle --offset 0)" = 1
printf 'nothing' >"$work/other.bin"
check "supported prints 0 and exits 0" test "$(status_of "$host" "$plugin" supported "$work/other.bin"):$(cat "$work/stdout")" = "0:0"
check "pictureinfo" test "$("$host" "$plugin" pictureinfo "$work/p.tpic")" = "left=0 top=0 width=3 height=2 x_density=0 y_density=0 colorDepth=24"

for mode in "" --memory; do
    check "picture as PNG $mode" "$host" "$plugin" picture "$work/p.tpic" -o "$work/p$mode.png" $mode
    expected='0,0: (255,0,0)|1,0: (0,255,0)|2,0: (0,0,255)|0,1: (0,0,0)|1,1: (128,128,128)|2,1: (255,255,255)'
    got=$(convert "$work/p$mode.png" txt:- | sed -n 's/^\([0-9]*,[0-9]*: ([0-9]*,[0-9]*,[0-9]*)\).*/\1/p' | paste -sd'|')
    check "ImageMagick reads the PNG $mode" test "$got" = "$expected"
done
check "picture as BMP" "$host" "$plugin" picture "$work/p.tpic" -o "$work/p.bmp"
got=$(convert "$work/p.bmp" txt:- | sed -n 's/^\([0-9]*,[0-9]*: ([0-9]*,[0-9]*,[0-9]*)\).*/\1/p' | paste -sd'|')
check "ImageMagick reads the BMP" test "$got" = "$expected"
check "BMP is 14 + 40 + 2 rows of 12 bytes" test "$(stat -c %s "$work/p.bmp")" = 78

check "a failure code exits 1 with its meaning" test "$(status_of "$host" "$plugin" picture "$work/other.bin" -o "$work/x.png")" = 1
check "the failure message" grep -qx 'spihost: GetPicture returned 2 (unknown format)' "$work/stderr"
check "a stopping callback gives 1" test "$(status_of "$host" "$plugin" picture "$work/p.tpic" -o "$work/x.png" --stop-at 2 --trace-progress)" = 1
check "progress was traced up to the stop" test "$(grep -c '^progress' "$work/stderr")" = 2
check "nothing written after a failure" test ! -e "$work/x.png"
check "an unknown export's absence exits 2" test "$(status_of "$host" "$dist/libspilocal.so" info)" = 2
check "--wide finds no wide exports in a shared object and exits 2" test "$(status_of "$host" "$plugin" info --wide)" = 2
check "and names the export it looked for" grep -q 'has no export GetPluginInfoW' "$work/stderr"
check "a missing plug-in exits 2" test "$(status_of "$host" "$work/none.so" info)" = 2
check "a usage error exits 2" test "$(status_of "$host" "$plugin" picture "$work/p.tpic")" = 2
check "an unknown command exits 2" test "$(status_of "$host" "$plugin" frobnicate)" = 2

check "list" test "$("$host" "$plugin" list "$work/p.tpic")" = "$(printf 'stored\t6\t18\t18\t0\t\tpixels.bin\t0')"
check "extract to memory" "$host" "$plugin" extract "$work/p.tpic" pixels.bin -o "$work/m.bin"
check "extracted bytes" cmp -s "$work/m.bin" <(tail -c 18 "$work/p.tpic")
check "extract from memory" "$host" "$plugin" extract "$work/p.tpic" pixels.bin -o "$work/mm.bin" --memory
check "same bytes" cmp -s "$work/m.bin" "$work/mm.bin"
mkdir "$work/folder"
check "extract to a folder" "$host" "$plugin" extract "$work/p.tpic" --position 6 -o "$work/folder" --to-folder
check "written in the folder" cmp -s "$work/m.bin" "$work/folder/pixels.bin"
check "an existing file is a write error" test "$(status_of "$host" "$plugin" extract "$work/p.tpic" --position 6 -o "$work/folder" --to-folder)" = 1
check "its message says so in words, then the code" grep -qx "spihost: output exists: $work/folder/pixels.bin (GetFile returned 9, file write error)" "$work/stderr"
check "a missing member" test "$(status_of "$host" "$plugin" fileinfo "$work/p.tpic" other.bin)" = 1
check "its message" grep -qx 'spihost: member not found: other.bin (GetFileInfo returned 10, end of file)' "$work/stderr"
check "a missing file exits 1" test "$(status_of "$host" "$plugin" picture "$work/none.tpic" -o "$work/x.png")" = 1
check "its message" grep -qx "spihost: file not found: $work/none.tpic (GetPicture returned 6, file read error)" "$work/stderr"
check "a missing archive" test "$(status_of "$host" "$plugin" list "$work/none.tpic")" = 1
check "its message" grep -q "^spihost: file not found: $work/none.tpic (" "$work/stderr"
check "extract into a missing folder" test "$(status_of "$host" "$plugin" extract "$work/p.tpic" --position 6 -o "$work/nofolder" --to-folder)" = 1
check "its message" grep -q "^spihost: no such folder: $work/nofolder (" "$work/stderr"
check "--help prints the usage and exits 0" test "$(status_of "$host" --help)" = 0
check "the usage on standard output" grep -q '^  spihost convert INPUT' "$work/stdout"
check "convert --help" test "$(status_of "$host" convert --help)" = 0
check "its usage" grep -q '^  --pictures-only' "$work/stdout"
check "--version" grep -Eq '^spihost [0-9]' <("$host" --version)

# A plug-in named without a folder: a file of the current folder first, else beside spihost, with
# or without the suffix; never a file of another folder.
version=$(cat "${TOOLKIT_SOURCE:?}/VERSION")
check "--version prints the VERSION file's" test "$("$host" --version)" = "spihost $version"
for tool in sarpack pdt10enc; do
    check "$tool --version" test "$("$dist/$tool" --version)" = "$tool $version"
done
mkdir -p "$work/elsewhere"
check "a bare name is found beside spihost" test "$(cd "$work/elsewhere" && "$host" TestPlugin info | cut -f2 | head -1)" = 00IN
check "and with its suffix" test "$(cd "$work/elsewhere" && "$host" TestPlugin.so info | cut -f2 | head -1)" = 00IN
cp "$plugin" "$work/elsewhere/Local.so"
check "a file of the current folder is taken as given" test "$(cd "$work/elsewhere" && "$host" Local.so info | cut -f2 | head -1)" = 00IN
check "a bare name found nowhere is a load error" test "$(cd "$work" && status_of "$host" Local info)" = 2
check "its message names it" grep -q 'cannot find plug-in Local' "$work/stderr"

export XDG_CONFIG_HOME=$work/config
check "reg writes a dword" "$host" reg 'Software\Toolkit\Test' threshold --dword 300
check "reg writes binary" "$host" reg 'Software\Toolkit\Test' rgb --binary 'ff 00 80'
check "reg writes text" "$host" reg 'Software\Toolkit\Test' bg_file --sz 'C:\背景.bmp'
check "reg reads a value" test "$("$host" reg 'Software\Toolkit\Test' threshold)" = "$(printf 'REG_DWORD\t300')"
check "reg lists a key" test "$("$host" reg 'Software\Toolkit\Test' | cut -f1,2 | paste -sd'|')" = "$(printf 'bg_file\tREG_SZ|rgb\tREG_BINARY|threshold\tREG_DWORD')"
check "text round-trips through code page 932" test "$("$host" reg 'Software\Toolkit\Test' bg_file)" = "$(printf 'REG_SZ\tC:\\背景.bmp')"
check "a missing value exits 1" test "$(status_of "$host" reg 'Software\Toolkit\Test' none)" = 1

echo "$failures failed"
[ $failures = 0 ]
