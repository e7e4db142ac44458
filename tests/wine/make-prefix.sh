#!/usr/bin/env bash
# Makes the Wine prefix the Wine tests share (once; later runs find it ready).
set -euo pipefail
: "${WINEPREFIX:?}"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w || true
fi
[ -f "$WINEPREFIX/system.reg" ] || { echo "make-prefix: Wine prefix $WINEPREFIX was not created" >&2; exit 1; }
echo "Wine prefix ready: $WINEPREFIX"
