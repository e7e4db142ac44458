#!/usr/bin/env bash
# Runs the Windows editor's benchmark (Open, Save, a keystroke at the end of a 10 MB script) under
# Wine on a private X server, for one Windows build.
#   bench/editor/run-win32-bench.sh [DIST]      (default dist/win32)
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
dist=${1:-$here/dist/win32}
bench="$dist/quillet_win32_bench.exe"
[ -f "$bench" ] || { echo "run-win32-bench: $bench was not built" >&2; exit 1; }
export WINEDEBUG=-all
export WINEPREFIX=${WINEPREFIX:-$here/build/linux/wineprefix}
"$here/tests/wine/make-prefix.sh" >/dev/null
exec xvfb-run -a -s "-screen 0 1280x1024x24" wine "$bench"
