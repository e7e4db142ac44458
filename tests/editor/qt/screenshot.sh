#!/usr/bin/env bash
# Starts the real editor Quillet on a private Xvfb display, waits for its main window, saves a
# screenshot of the whole screen as a PNG and checks that the window appeared (found by its
# caption, and the picture is not one flat colour), so that a person can look at it.
#
#   tests/editor/screenshot.sh [QUILLET] [OUT.png]
# QUILLET defaults to dist/linux/Quillet, OUT.png to quillet-screenshot.png.
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
editor="${1:-$here/dist/linux/Quillet}"
out="${2:-quillet-screenshot.png}"

if [ ! -x "$editor" ]; then
    echo "screenshot: no editor at $editor" >&2
    exit 1
fi
for tool in Xvfb xdotool import identify convert; do
    if ! command -v "$tool" >/dev/null; then
        echo "screenshot: $tool is missing (scripts/install-deps installs it)" >&2
        exit 1
    fi
done

# A display of our own: the first free number whose server starts (another may take a number
# between our check and our start, so a server that dies at once means: try the next one).
xvfb_pid=""
editor_pid=""
cleanup() {
    if [ -n "$editor_pid" ]; then kill "$editor_pid" 2>/dev/null || true; fi
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    wait 2>/dev/null || true
}
trap cleanup EXIT
display=""
for n in $(seq 90 140); do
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
if [ -z "$display" ]; then
    echo "screenshot: could not start an X server of our own" >&2
    exit 1
fi
export DISPLAY="$display"

QT_QPA_PLATFORM=xcb "$editor" >/dev/null 2>&1 &
editor_pid=$!

window=""
for _ in $(seq 1 100); do
    window="$(xdotool search --onlyvisible --name '^Quillet\(ORVIK\)$' 2>/dev/null | head -n 1 || true)"
    if [ -n "$window" ]; then break; fi
    if ! kill -0 "$editor_pid" 2>/dev/null; then
        echo "screenshot: the editor ended before its window appeared" >&2
        exit 1
    fi
    sleep 0.1
done
if [ -z "$window" ]; then
    echo "screenshot: no window captioned Quillet(ORVIK) appeared" >&2
    exit 1
fi
sleep 1 # let it paint
import -window root "$out"

geometry="$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')"
colours="$(convert "$out" -format '%k' info:)"
size="$(identify -format '%wx%h' "$out")"
echo "screenshot: window $window ($geometry) on a ${size} screen, $colours colours -> $out"
if [ "$colours" -lt 8 ]; then
    echo "screenshot: the picture is nearly flat; the window was not drawn" >&2
    exit 1
fi
