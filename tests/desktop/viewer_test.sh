#!/usr/bin/env bash
# A real GTK image viewer (viewnior) opens a PDT10 file on a private Xvfb display through the
# PDT10 gdk-pixbuf loader (a private loaders cache: the system's loaders and the built one) and a
# MIME database that knows image/x-pdt10; a screenshot of the screen is kept for a person to look
# at, and the check is that the picture's four flat colours fill their quarters on the screen.
#
#   tests/desktop/viewer_test.sh PDT10ENC QUERY_LOADERS LOADER SYSTEM_LOADERS_DIR MIME_XML OUT.png
set -euo pipefail
enc=$1 query=$2 loader=$3 system_loaders=$4 mime_xml=$5 out=$6
for tool in Xvfb xdotool import convert viewnior update-mime-database; do
    if ! command -v "$tool" >/dev/null; then
        echo "viewer_test: $tool is missing (scripts/install-deps installs it)" >&2
        exit 1
    fi
done
work="$(mktemp -d)"
# The system's programs that load the loader: under a sanitizer build with its runtime first.
foreign() {
    if [ -n "${PDT10_FOREIGN_PRELOAD:-}" ]; then
        LD_PRELOAD="$PDT10_FOREIGN_PRELOAD" ASAN_OPTIONS=detect_leaks=0 "$@"
    else
        "$@"
    fi
}
xvfb_pid=""
viewer_pid=""
cleanup() {
    if [ -n "$viewer_pid" ]; then kill "$viewer_pid" 2>/dev/null || true; fi
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# 240 x 160: red, green, blue and yellow quarters (a swap of red and blue shows).
convert \( -size 120x80 xc:'#E01020' xc:'#10C030' +append \) \
    \( -size 120x80 xc:'#2040E0' xc:'#F0D010' +append \) -append "PNG24:$work/in.png"
"$enc" "$work/in.png" "$work/picture.pdt" --verify >/dev/null

foreign "$query" "$system_loaders"/*.so "$loader" >"$work/loaders.cache"
mkdir -p "$work/share/mime/packages"
cp "$mime_xml" "$work/share/mime/packages/"
update-mime-database "$work/share/mime"
export GDK_PIXBUF_MODULE_FILE="$work/loaders.cache"
export XDG_DATA_HOME="$work/share" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"

: >"$work/display"
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
display=""
for _ in $(seq 1 100); do
    if ! kill -0 "$xvfb_pid" 2>/dev/null; then break; fi
    number="$(tr -dc '0-9' <"$work/display")"
    if [ -n "$number" ]; then
        display=":$number"
        break
    fi
    sleep 0.1
done
if [ -z "$display" ]; then
    echo "viewer_test: could not start an X server of our own" >&2
    exit 1
fi
export DISPLAY="$display"

foreign viewnior "$work/picture.pdt" >"$work/viewer.log" 2>&1 &
viewer_pid=$!
window=""
for _ in $(seq 1 150); do
    window="$(xdotool search --onlyvisible --name 'picture\.pdt' 2>/dev/null | head -n 1 || true)"
    if [ -n "$window" ]; then break; fi
    if ! kill -0 "$viewer_pid" 2>/dev/null; then
        echo "viewer_test: the viewer ended before its window appeared:" >&2
        cat "$work/viewer.log" >&2
        exit 1
    fi
    sleep 0.1
done
if [ -z "$window" ]; then
    echo "viewer_test: no viewer window named after picture.pdt appeared" >&2
    exit 1
fi
sleep 1.5 # let it paint
import -window root "$out"

# Each quarter is 9600 pixels at full size; the viewer may scale, so ask for most of them.
histogram="$(convert "$out" -format '%c' histogram:info:-)"
failed=""
for colour in E01020 10C030 2040E0 F0D010; do
    count="$(printf '%s\n' "$histogram" | grep -i "#$colour" | awk '{s += $1} END {print s + 0}')"
    echo "viewer_test: #$colour on screen: $count pixels"
    if [ "$count" -lt 7000 ]; then failed=1; fi
done
if [ -n "$failed" ]; then
    echo "viewer_test: the picture is not on the screen as it should be (see $out)" >&2
    cat "$work/viewer.log" >&2
    exit 1
fi
echo "viewer_test: viewnior showed the picture -> $out"
