#!/usr/bin/env bash
# Types Japanese into Quillet.exe through a real input method under Wine: uim's XIM bridge with
# the anthy engine on a private Xvfb display, a ja_JP.UTF-8 locale made for the run (localedef,
# no system locale needed), romaji typed with real key events (xdotool). Checks that the
# composition is drawn in Text1 at the caret while it is composed (the screen changes in one line
# only, the caret moves into it, the text is not yet changed), that the conversion redraws it,
# and that the commit puts 日本語 into the text at the caret. Leaves the screenshots
# (before.png, composing.png, converting.png, committed.png) in the work folder.
#
#   ime-uim.sh DIST        (e.g. "$TOOLKIT_WIN32_DIST"; needs quillet_probe.exe beside Quillet.exe)
set -euo pipefail
dist=$1
editor="$dist/Quillet.exe"
probe="$dist/quillet_probe.exe"
export WINEDEBUG=-all
for f in "$editor" "$probe"; do
    [ -f "$f" ] || { echo "ime-uim: $f is missing" >&2; exit 1; }
done
for tool in Xvfb xdotool xprop uim-xim localedef import convert compare wine; do
    command -v "$tool" >/dev/null || { echo "ime-uim: $tool is missing (scripts/install-deps installs it)" >&2; exit 1; }
done
work=${TOOLKIT_WORK:-$(mktemp -d)}
mkdir -p "$work"
work=$(cd "$work" && pwd)
here=$(cd "$(dirname "$0")/../../wine" && pwd)

# A Wine prefix of its own beside the shared one (made once, with the same fonts): Wine keeps one
# active window per prefix, so editors that other tests start at the same time would take the
# keyboard focus from this one.
export WINEPREFIX="${WINEPREFIX:?WINEPREFIX names the shared test prefix}-ime"
"$here/make-prefix.sh" >/dev/null

# The locale the input method and Wine's XIM client run in, made once into the work folder.
if [ ! -f "$work/locale/ja_JP.UTF-8/LC_CTYPE" ]; then
    mkdir -p "$work/locale"
    localedef -i ja_JP -f UTF-8 "$work/locale/ja_JP.UTF-8" ||
        { echo "ime-uim: localedef could not make ja_JP.UTF-8 (Debian package locales)" >&2; exit 1; }
fi
export LOCPATH="$work/locale"
{ export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 XMODIFIERS=@im=uim; } 2>/dev/null

pids=()
cleanup() {
    local p
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        p=${pids[i]}
        kill "$p" 2>/dev/null || true
    done
    wait 2>/dev/null || true
}
trap cleanup EXIT

# A display of our own: the input method registers on its root window.
display=""
for n in $(seq 191 240); do
    if [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; then continue; fi
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    for _ in $(seq 1 50); do
        if ! kill -0 "$xvfb" 2>/dev/null; then break; fi
        if DISPLAY=":$n" xdotool getdisplaygeometry >/dev/null 2>&1; then
            display=":$n"
            break
        fi
        sleep 0.1
    done
    if [ -n "$display" ]; then
        pids+=("$xvfb")
        break
    fi
    kill "$xvfb" 2>/dev/null || true
done
[ -n "$display" ] || { echo "ime-uim: could not start an X server of our own" >&2; exit 1; }
export DISPLAY="$display"

# The input method, with fresh settings and learning of its own.
rm -rf "$work/home"
mkdir -p "$work/home"
HOME="$work/home" uim-xim --engine=anthy-utf8 >"$work/uim-xim.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do
    if xprop -root XIM_SERVERS 2>/dev/null | grep -q '@server=uim'; then break; fi
    sleep 0.05
done
xprop -root XIM_SERVERS 2>/dev/null | grep -q '@server=uim' ||
    { echo "ime-uim: uim-xim did not start (see $work/uim-xim.log)" >&2; exit 1; }

# The probe starts the editor and names its process, so that the probes below read this editor
# and no other that a test runs at the same time in the same Wine prefix.
rm -f "$work/editor.pid"
timeout 60 wine "$probe" start "$(winepath -w "$editor" 2>/dev/null)" "$(winepath -w "$work/editor.pid" 2>/dev/null)" \
    >"$work/start.log" 2>&1 || true
editor_pid=$(cat "$work/editor.pid" 2>/dev/null || true)
[[ "$editor_pid" =~ ^[0-9]+$ ]] ||
    { echo "ime-uim: Quillet.exe did not start: $(tr -d '\r' <"$work/start.log")" >&2; exit 1; }
stop_editor() {
    timeout 30 wine "$probe" stop "$editor_pid" >/dev/null 2>&1 || true
    cleanup
}
trap stop_editor EXIT
window=""
for _ in $(seq 1 200); do
    window=$(xdotool search --onlyvisible --name 'Quillet' 2>/dev/null | head -1 || true)
    if [ -n "$window" ]; then break; fi
    sleep 0.1
done
[ -n "$window" ] || { echo "ime-uim: Quillet.exe showed no window" >&2; exit 1; }
xdotool windowfocus --sync "$window"

probe_text() {
    timeout 30 wine "$probe" text "$editor_pid" "$(winepath -w "$work/$1" 2>/dev/null)" >/dev/null 2>&1 ||
        { echo "ime-uim: the probe could not read Text1" >&2; exit 1; }
}
caret_x() {
    local at
    at=$(timeout 30 wine "$probe" caret "$editor_pid" 2>/dev/null | tr -d '\r')
    echo "${at%% *}"
}
shot() {
    import -window root "$work/$1.png"
}
# Pixels that differ between two screenshots, and the height of the box around them.
differ() {
    compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1 || true
}
differ_height() {
    convert "$work/$1.png" "$work/$2.png" -compose difference -composite -threshold 0 -trim -format '%h' info: 2>/dev/null
}
# Waits (at most five seconds) until the screen differs from screenshot $1 by more than the
# caret's blink, then lets the drawing finish.
changes_from() {
    for _ in $(seq 1 50); do
        import -window root "$work/now.png"
        local n
        n=$(compare -metric AE "$work/$1.png" "$work/now.png" null: 2>&1 || true)
        if [ "${n%%.*}" -gt 100 ]; then break; fi
        sleep 0.1
    done
    sleep 0.2
}

probe_text before.txt
caret_before=$(caret_x)
shot before
xdotool key --delay 50 shift+space # anthy on
xdotool type --delay 40 nihongo
changes_from before
shot composing
probe_text composing.txt
caret_composing=$(caret_x)
xdotool key space # convert
changes_from composing
shot converting
xdotool key Return # commit
for _ in $(seq 1 50); do
    probe_text after.txt
    if ! cmp -s "$work/after.txt" "$work/before.txt"; then break; fi
    sleep 0.1
done
sleep 0.2
shot committed

fail=0
changed=$(differ before composing)
height=$(differ_height before composing)
line_limit=48 # one line of the 12-point script font with its underline, and the caret's blink
echo "ime-uim: composing changed $changed pixels in a box $height high; caret x $caret_before -> $caret_composing"
if [ "${changed%%.*}" -lt 300 ]; then
    echo "ime-uim: the composition is not drawn in Text1" >&2
    fail=1
fi
if [ "${height:-999}" -gt "$line_limit" ]; then
    echo "ime-uim: more than the caret's line changed while composing" >&2
    fail=1
fi
if [ -z "$caret_composing" ] || [ -z "$caret_before" ] || [ "$caret_composing" -le "$caret_before" ]; then
    echo "ime-uim: the caret did not move into the composition" >&2
    fail=1
fi
if ! cmp -s "$work/composing.txt" "$work/before.txt"; then
    echo "ime-uim: the text changed before the commit" >&2
    fail=1
fi
converted=$(differ composing converting)
echo "ime-uim: converting changed $converted pixels"
if [ "${converted%%.*}" -lt 100 ]; then
    echo "ime-uim: the conversion was not drawn" >&2
    fail=1
fi
# The text after the commit is the text before with 日本語 at one place.
sed -z '0,/日本語/s///' "$work/after.txt" >"$work/after-without.txt"
if cmp -s "$work/after.txt" "$work/before.txt" || ! cmp -s "$work/after-without.txt" "$work/before.txt"; then
    echo "ime-uim: the commit did not put 日本語 into the text (see $work/after.txt)" >&2
    fail=1
fi
[ "$fail" -eq 0 ] || { echo "ime-uim: screenshots in $work" >&2; exit 1; }
echo "ime-uim: にほんご drawn at the caret, converted and committed as 日本語; screenshots in $work"
