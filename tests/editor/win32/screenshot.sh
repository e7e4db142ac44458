#!/usr/bin/env bash
# Starts the Windows editor Quillet.exe under Wine on a private Xvfb display, inside a Wine
# desktop window (so that Wine draws the frame and caption itself), saves a screenshot of the
# whole screen as a PNG once the window is drawn, so that a person can look at it.
#
#   tests/editor/win32/screenshot.sh [QUILLET.exe] [OUT.png]
# QUILLET.exe defaults to dist/win32/Quillet.exe, OUT.png to quillet-win32-screenshot.png.
# WINEPREFIX should name a prefix made by tests/wine/make-prefix.sh (with the Japanese fonts).
set -euo pipefail
here="$(cd "$(dirname "$0")/../../.." && pwd)"
editor="${1:-$here/dist/win32/Quillet.exe}"
out="${2:-quillet-win32-screenshot.png}"
export WINEDEBUG=-all
[ -f "$editor" ] || { echo "screenshot: no editor at $editor" >&2; exit 1; }
for tool in Xvfb xdotool import convert wine; do
    command -v "$tool" >/dev/null || { echo "screenshot: $tool is missing (scripts/install-deps installs it)" >&2; exit 1; }
done

xvfb_pid=""
editor_pid=""
cleanup() {
    if [ -n "$editor_pid" ]; then kill "$editor_pid" 2>/dev/null || true; fi
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    wait 2>/dev/null || true
}
trap cleanup EXIT
# The first free display number whose server starts (another may take a number between our
# check and our start, so a server that dies at once means: try the next one).
display=""
for n in $(seq 141 190); do
    if [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; then continue; fi
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 1 50); do
        if ! kill -0 "$xvfb_pid" 2>/dev/null; then break; fi
        if DISPLAY=":$n" xdotool getdisplaygeometry >/dev/null 2>&1; then
            display=":$n"
            break
        fi
        sleep 0.1
    done
    if [ -n "$display" ]; then break; fi
    kill "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
done
[ -n "$display" ] || { echo "screenshot: could not start an X server of our own" >&2; exit 1; }
export DISPLAY="$display"

wine explorer /desktop=quillet,1024x768 "$editor" >/dev/null 2>&1 &
editor_pid=$!
# The empty Wine desktop is one flat colour: the editor is there once the picture has many.
colours=0
for _ in $(seq 1 60); do
    sleep 1
    if ! kill -0 "$editor_pid" 2>/dev/null; then
        echo "screenshot: the editor ended before its window appeared" >&2
        exit 1
    fi
    import -window root "$out" 2>/dev/null || continue
    colours="$(convert "$out" -format '%k' info:)"
    if [ "$colours" -ge 32 ]; then break; fi
done
sleep 1 # let it finish painting
import -window root "$out"
colours="$(convert "$out" -format '%k' info:)"
echo "screenshot: Quillet.exe under Wine on a 1024x768 screen, $colours colours -> $out"
if [ "$colours" -lt 32 ]; then
    echo "screenshot: the picture is nearly flat; the window was not drawn" >&2
    exit 1
fi
