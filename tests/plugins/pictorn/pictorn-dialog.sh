#!/usr/bin/env bash
# Works Pictorn's settings dialog under Wine for one Windows build (needs an X display): checks
# the dialog resource, opens the dialog through ConfigurationDlg, clicks the check box and
# checks the path controls' enabled states, types a path, presses OK and reads what was written;
# then reopens it to see the values, cancels changes to see that nothing is written, and opens
# the browse dialog to see its file types, starting name and read-only box.
#
#   pictorn-dialog.sh DIST EXTENSION     (e.g. "$TOOLKIT_WIN32_DIST" spi)
set -uo pipefail
dist=$1 ext=$2
key='Software\Hanowa\Susie\Plug-in\Pictorn'
driver="$dist/pictorn_dialog_driver.exe"
plugin="$dist/Pictorn.$ext"
host="$dist/spihost.exe"
for f in "$driver" "$plugin" "$host"; do
    [ -f "$f" ] || { echo "pictorn-dialog: $f was not built" >&2; exit 1; }
done
[ -n "${DISPLAY:-}" ] || { echo "pictorn-dialog: no X display (run under scripts/with-display)" >&2; exit 1; }
status=0

drive() { timeout 90 wine "$driver" "$plugin" "$@" 2>/dev/null | tr -d '\r'; }
reg() { wine "$host" reg "$key" "$@" 2>/dev/null | tr -d '\r'; }
expect() { # what, expected, actual
    if [ "$2" != "$3" ]; then
        echo "FAIL: $1" >&2
        diff <(echo "$2") <(echo "$3") >&2
        status=1
    else
        echo "ok: $1"
    fi
}

expect "dialog resource 100" \
"dialog style=90c80080 pos=7,17 size=208x68 menu= class= caption=[PICTORN の設定 ] setfont=0
control id=1001 class=#128 style=50010002 pos=12,6 size=140x10 text=[背景画像を使う]
control id=1002 class=#129 style=50810080 pos=8,20 size=148x12 text=[]
control id=1003 class=#128 style=50010000 pos=162,17 size=39x17 text=[参照(&B)]
control id=1 class=#128 style=50010001 pos=84,44 size=54x14 text=[了 承 ]
control id=2 class=#128 style=50010000 pos=146,44 size=54x14 text=[やっぱやめ]" \
"$(drive template)"

expect "function numbers other than 1" "ConfigurationDlg(0)=-1
ConfigurationDlg(2)=-1" "$(drive fnc 0 fnc 2)"

wine reg delete "HKCU\\$key" /f >/dev/null 2>&1
path='C:\pics\bg 01.bmp'
expect "no key: toggling, typing and OK" \
"use_bg=0 edit=0 browse=0 text=
use_bg=1 edit=1 browse=1 text=
use_bg=0 edit=0 browse=0 text=
use_bg=1 edit=1 browse=1 text=
use_bg=1 edit=1 browse=1 text=$path
closed 0" \
"$(drive state click 1001 state click 1001 state click 1001 state type "$path" state click 1 closed)"
expect "OK wrote use_bg" "REG_DWORD	1" "$(reg use_bg)"
expect "OK wrote bg_file" "REG_SZ	$path" "$(reg bg_file)"

expect "reopened: the stored values; unticked and OK" \
"use_bg=1 edit=1 browse=1 text=$path
use_bg=0 edit=0 browse=0 text=$path
closed 0" \
"$(drive state click 1001 state click 1 closed)"
expect "OK wrote use_bg 0 and kept the text" "bg_file	REG_SZ	$path
use_bg	REG_DWORD	0" "$(reg)"

before=$(reg)
expect "cancel after changes" "use_bg=1 edit=1 browse=1 text=D:\\other.pdt
closed 0" "$(drive click 1001 type 'D:\other.pdt' state click 2 closed)"
expect "cancel wrote nothing" "$before" "$(reg)"

expect "browse: the open-file dialog, owned by the settings dialog; cancelling changes nothing" \
"filedialog owner=1 types=[VisualArts PDT10 (*.pdt)|Windows Bitmap (*.bmp)] selected=0 name=[start.pdt] readonly=1
use_bg=1 edit=1 browse=1 text=start.pdt
closed 0" "$(drive click 1001 type start.pdt browse state click 2 closed)"
expect "browse and cancel wrote nothing" "$before" "$(reg)"

exit $status
