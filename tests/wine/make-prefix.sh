#!/usr/bin/env bash
# Makes the Wine prefix the Wine tests share (once; later runs find it ready), with the Japanese
# font replacements of japanese-fonts.reg so that the editor's text and the system's dialogs show
# Japanese.
set -euo pipefail
: "${WINEPREFIX:?}"
here=$(cd "$(dirname "$0")" && pwd)
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w || true
fi
[ -f "$WINEPREFIX/system.reg" ] || { echo "make-prefix: Wine prefix $WINEPREFIX was not created" >&2; exit 1; }
if ! grep -q 'IPAPGothic' "$WINEPREFIX/user.reg" 2>/dev/null ||
    ! grep -q '^"Tahoma Bold"' "$WINEPREFIX/system.reg" 2>/dev/null; then
    wine regedit /S "$(winepath -w "$here/japanese-fonts.reg" 2>/dev/null)" >/dev/null 2>&1 || true
    wineserver -w || true
    grep -q 'IPAPGothic' "$WINEPREFIX/user.reg" && grep -q '^"Tahoma Bold"' "$WINEPREFIX/system.reg" ||
        { echo "make-prefix: the font replacements did not reach $WINEPREFIX" >&2; exit 1; }
fi
echo "Wine prefix ready: $WINEPREFIX"
