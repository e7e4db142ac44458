#!/usr/bin/env bash
# Starts the real editor Quillet on a private Xvfb display, waits for its main window, saves a
# screenshot of the whole screen as a PNG and checks that the window appeared (found by its
# caption, and the picture is not one flat colour), so that a person can look at it.
#
#   tests/editor/qt/screenshot.sh [QUILLET] [OUT.png] [--window-manager]
# QUILLET defaults to dist/linux/Quillet, OUT.png to quillet-screenshot.png. With --window-manager
# a window manager (twm) frames the window, as on a desktop, and the check is also that the window
# is centred on the screen by its outer frame, caption and border included.
set -euo pipefail
here="$(cd "$(dirname "$0")/../../.." && pwd)"
editor="${1:-$here/dist/linux/Quillet}"
out="${2:-quillet-screenshot.png}"
with_wm=""
if [ "${3:-}" = "--window-manager" ]; then
    with_wm=1
fi

if [ ! -x "$editor" ]; then
    echo "screenshot: no editor at $editor" >&2
    exit 1
fi
tools="Xvfb xdotool import identify convert"
if [ -n "$with_wm" ]; then tools="$tools twm xwininfo"; fi
for tool in $tools; do
    if ! command -v "$tool" >/dev/null; then
        echo "screenshot: $tool is missing (scripts/install-deps installs it)" >&2
        exit 1
    fi
done

# A display of our own: the server picks a free number itself and writes it once it is ready,
# so tests running side by side never share or steal a display.
xvfb_pid=""
editor_pid=""
wm_pid=""
cleanup() {
    if [ -n "$editor_pid" ]; then kill "$editor_pid" 2>/dev/null || true; fi
    if [ -n "$wm_pid" ]; then kill "$wm_pid" 2>/dev/null || true; fi
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    rm -f "$out.display"
    wait 2>/dev/null || true
}
trap cleanup EXIT
: >"$out.display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$out.display" >/dev/null 2>&1 &
xvfb_pid=$!
display=""
for _ in $(seq 1 100); do
    if ! kill -0 "$xvfb_pid" 2>/dev/null; then break; fi
    number="$(tr -dc '0-9' <"$out.display")"
    if [ -n "$number" ]; then
        display=":$number"
        break
    fi
    sleep 0.1
done
if [ -z "$display" ]; then
    echo "screenshot: could not start an X server of our own" >&2
    exit 1
fi
export DISPLAY="$display"

if [ -n "$with_wm" ]; then
    # Its own configuration, whatever the user's ~/.twmrc says: the server's built-in font, and
    # windows placed without asking for a click.
    printf '%s\n' 'TitleFont "fixed"' 'ResizeFont "fixed"' 'MenuFont "fixed"' 'IconFont "fixed"' \
        'IconManagerFont "fixed"' 'RandomPlacement' >"$out.twmrc"
    twm -f "$out.twmrc" >/dev/null 2>&1 &
    wm_pid=$!
    sleep 0.5
fi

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

if [ -n "$with_wm" ]; then
    # The frame is the window manager's window that holds ours: the child of the root window on
    # the way up from the client.
    frame="$window"
    root="$(xwininfo -root | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')"
    while :; do
        parent="$(xwininfo -tree -id "$frame" | sed -n 's/.*Parent window id: \(0x[0-9a-f]*\).*/\1/p')"
        if [ -z "$parent" ] || [ "$parent" = "$root" ]; then break; fi
        frame="$parent"
    done
    if [ "$frame" = "$window" ]; then
        echo "screenshot: the window manager did not frame the window" >&2
        exit 1
    fi
    # X places a window by the outer corner of its border; the outer size counts the border twice.
    read -r left top width height < <(xwininfo -id "$frame" |
        awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} /Width:/ {w=$NF} /Height:/ {h=$NF}
             /Border width:/ {b=$NF} END {print x, y, w + 2 * b, h + 2 * b}')
    read -r screen_w screen_h < <(xdotool getdisplaygeometry)
    want_left=$(((screen_w - width) / 2))
    want_top=$(((screen_h - height) / 2))
    echo "screenshot: frame ${width}x${height} at ${left},${top}; centred would be ${want_left},${want_top}"
    if [ $((left - want_left)) -lt -1 ] || [ $((left - want_left)) -gt 1 ] ||
        [ $((top - want_top)) -lt -1 ] || [ $((top - want_top)) -gt 1 ]; then
        echo "screenshot: the window is not centred by its outer size" >&2
        exit 1
    fi
fi
