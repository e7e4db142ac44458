#!/usr/bin/env bash
# Runs one editing session of tests/editor/sessions with one Windows build of the editor under
# Wine (needs an X display): the driver starts Quillet.exe, works it step by step and compares
# the saved file with the session's expected bytes.
#
#   run-session.sh DIST SESSION     (e.g. "$TOOLKIT_WIN32_DIST" tests/editor/sessions/templates.session)
set -euo pipefail
dist=$1 session=$2
name=$(basename "$session" .session)
sessions=$(cd "$(dirname "$session")" && pwd)
editor="$dist/Quillet.exe"
driver="$dist/quillet_session_driver.exe"
for f in "$editor" "$driver" "$session" "$sessions/$name.zeko"; do
    [ -f "$f" ] || { echo "run-session: $f is missing" >&2; exit 1; }
done
[ -n "${DISPLAY:-}" ] || { echo "run-session: no X display (run under scripts/with-display)" >&2; exit 1; }
work=${TOOLKIT_WORK:-$(mktemp -d)}
mkdir -p "$work"
out="$work/$name.saved.zeko"
rm -f "$out"
win() {
    local w
    w=$(winepath -w "$1" 2>/dev/null)
    [ -n "$w" ] || { echo "run-session: winepath gave no Windows path for $1" >&2; exit 1; }
    echo "$w"
}
editor_w=$(win "$editor")
session_w=$(win "$session")
expected_w=$(win "$sessions/$name.zeko")
out_w=$(win "$out")
sessions_w=$(win "$sessions")
timeout 120 wine "$driver" "$editor_w" "$session_w" "$expected_w" "$out_w" "$sessions_w" 2>/dev/null | tr -d '\r'
