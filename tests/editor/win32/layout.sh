#!/usr/bin/env bash
# Compares Quillet.exe's windows, as the session driver describes them after start-up, with the
# design in layout.txt, for one Windows build under Wine (needs an X display).
#   layout.sh DIST [FOLDER]   (e.g. "$TOOLKIT_WIN32_DIST"; the session driver is DIST's, the
#                              Quillet.exe FOLDER's, default DIST: an unpacked release package)
set -uo pipefail
dist=$1
here=$(cd "$(dirname "$0")" && pwd)
editor="${2:-$dist}/Quillet.exe"
driver="$dist/quillet_session_driver.exe"
for f in "$editor" "$driver"; do
    [ -f "$f" ] || { echo "layout: $f is missing" >&2; exit 1; }
done
[ -n "${DISPLAY:-}" ] || { echo "layout: no X display (run under scripts/with-display)" >&2; exit 1; }
editor_w=$(winepath -w "$editor" 2>/dev/null)
[ -n "$editor_w" ] || { echo "layout: winepath gave no Windows path for $editor" >&2; exit 1; }
actual=$(timeout 120 wine "$driver" "$editor_w" --describe 2>/dev/null | tr -d '\r')
expected=$(grep -v '^#' "$here/layout.txt")
if [ "$actual" != "$expected" ]; then
    echo "layout: Quillet.exe differs from layout.txt" >&2
    diff <(echo "$expected") <(echo "$actual") >&2
    exit 1
fi
echo "layout: as designed"
