#!/usr/bin/env bash
# Unpacks a Windows zip into the test's work folder and starts the Quillet.exe found there under
# Wine with the layout check of tests/editor/win32 (its session driver comes from DIST, the build's
# dist folder: the zip holds no test driver).
#   zip-starts.sh ZIP DIST
set -uo pipefail
zip=$1 dist=$2
work=${TOOLKIT_WORK:?TOOLKIT_WORK is not set}
rm -rf "$work" && mkdir -p "$work" || exit 1
unzip -q "$zip" -d "$work" || { echo "zip-starts: cannot unpack $zip" >&2; exit 1; }
folder="$work/$(basename "$zip" .zip)"
[ -f "$folder/Quillet.exe" ] || { echo "zip-starts: $zip has no $(basename "$folder")/Quillet.exe" >&2; exit 1; }
exec "${TOOLKIT_SOURCE:?}/tests/editor/win32/layout.sh" "$dist" "$folder"
