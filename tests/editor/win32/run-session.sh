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
win() { winepath -w "$1" 2>/dev/null; }
timeout 120 wine "$driver" "$(win "$editor")" "$(win "$session")" "$(win "$sessions/$name.zeko")" \
    "$(win "$out")" "$(win "$sessions")" 2>/dev/null | tr -d '\r'
