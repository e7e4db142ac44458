#!/usr/bin/env bash
# Asks a running Quillet.exe what a screen reader is told (Microsoft Active Accessibility, from
# another process, as a screen reader asks): Text1 is editable text whose value is the script, its
# caret has a place, and every button of the row is a push button with a name (a character
# button: its character's full name). Where Wine cannot carry the objects between processes (its
# 64-bit build answers E_NOINTERFACE), the test says so and is skipped. Needs an X display.
#
#   accessible.sh DIST     (e.g. "$TOOLKIT_WIN32_DIST"; needs quillet_probe.exe beside Quillet.exe)
set -euo pipefail
dist=$1
editor="$dist/Quillet.exe"
probe="$dist/quillet_probe.exe"
for f in "$editor" "$probe"; do
    [ -f "$f" ] || { echo "accessible: $f is missing" >&2; exit 1; }
done
[ -n "${DISPLAY:-}" ] || { echo "accessible: no X display (run under scripts/with-display)" >&2; exit 1; }
work=${TOOLKIT_WORK:-$(mktemp -d)}
mkdir -p "$work"
rm -f "$work/editor.pid" "$work/accessible.txt"
timeout 60 wine "$probe" start "$(winepath -w "$editor" 2>/dev/null)" "$(winepath -w "$work/editor.pid" 2>/dev/null)" \
    >/dev/null 2>&1 || true
pid=$(cat "$work/editor.pid" 2>/dev/null || true)
[[ "$pid" =~ ^[0-9]+$ ]] || { echo "accessible: Quillet.exe did not start" >&2; exit 1; }
trap 'timeout 30 wine "$probe" stop "$pid" >/dev/null 2>&1 || true' EXIT
timeout 60 wine "$probe" accessible "$pid" "$(winepath -w "$work/accessible.txt" 2>/dev/null)" >/dev/null 2>&1 ||
    { echo "accessible: the probe failed" >&2; exit 1; }
answers=$(tr -d '\r' <"$work/accessible.txt")
if ! grep -qv ' unanswered ' <<<"$answers"; then
    echo "skipped: no object crosses processes in this Wine build: $(head -1 <<<"$answers")"
    exit 0
fi
fail=0
check() {
    grep -qE "$1" <<<"$answers" || { echo "accessible: $2" >&2; fail=1; }
}
check '^text1 role=42 name=\(none\) value=<COVER' "Text1 is not editable text with the script as its value"
check '^caret role=7 .* location=[0-9-]+,[0-9-]+,[1-9][0-9]*,[1-9][0-9]*$' "the caret has no place"
buttons=$(grep -c '^button ' <<<"$answers" || true)
[ "$buttons" -eq 16 ] || { echo "accessible: $buttons buttons answered, not 16" >&2; fail=1; }
if grep '^button ' <<<"$answers" | grep -vqE '^button [0-9]+ role=43 name=[^(]'; then
    echo "accessible: a button is not a named push button:" >&2
    grep '^button ' <<<"$answers" | grep -vE '^button [0-9]+ role=43 name=[^(]' >&2
    fail=1
fi
[ "$fail" -eq 0 ] || { printf '%s\n' "$answers" | cut -c1-160 >&2; exit 1; }
echo "accessible: Text1, its caret and the 16 buttons answer as a screen reader needs"
