#!/usr/bin/env bash
# Runs the input-method test of Text1 (tst_input_method) with a real Japanese input method: a
# private X server, a private session bus, the input-method daemon and its kana-kanji engine,
# with settings and caches in a folder of its own (the user's are never read or changed), and the
# Qt program on that display speaking to the daemon as a desktop's programs do.
#
#   tests/editor/qt/input-method.sh TEST-PROGRAM OUT.png
# OUT.png: Text1 while the composition is converted, for a person to look at.
set -euo pipefail
program=$1 out=$2
for tool in Xvfb xdotool dbus-run-session ibus-daemon ibus; do
    command -v "$tool" >/dev/null || { echo "input-method: $tool is missing" >&2; exit 1; }
done
[ -x /usr/libexec/ibus-engine-anthy ] || { echo "input-method: the anthy engine is missing" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# The engine runs on the system's Python (its modules are Debian's), whatever comes first on PATH.
export PATH="/usr/bin:/bin:$PATH"
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/data"
export XDG_RUNTIME_DIR="$work/runtime" HOME="$work/home"
mkdir -p "$XDG_CONFIG_HOME/glib-2.0/settings" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" "$HOME"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
# Settings from a file: the engine starts in hiragana, as a Japanese user has it.
export GSETTINGS_BACKEND=keyfile
printf '[org/freedesktop/ibus/engine/anthy/common]\ninput-mode=0\n' >"$XDG_CONFIG_HOME/glib-2.0/settings/keyfile"

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
display=""
for _ in $(seq 1 100); do
    if ! kill -0 "$xvfb_pid" 2>/dev/null; then break; fi
    number=$(tr -dc '0-9' <"$work/display")
    if [ -n "$number" ]; then display=":$number"; break; fi
    sleep 0.1
done
[ -n "$display" ] || { echo "input-method: could not start an X server of our own" >&2; exit 1; }
export DISPLAY="$display"

export TEST_PROGRAM="$program" TEST_SCREENSHOT="$out"
status=0
dbus-run-session -- bash -c '
    set -u
    ibus-daemon --panel=disable --cache=refresh >/dev/null 2>&1 &
    daemon=$!
    engine=""
    for _ in $(seq 1 100); do
        # Setting the engine answers 1 even when it is set: asked again, the daemon says.
        ibus engine anthy >/dev/null 2>&1 || true
        if [ "$(ibus engine 2>/dev/null)" = anthy ]; then engine=anthy; break; fi
        sleep 0.1
    done
    if [ -z "$engine" ]; then
        echo "input-method: the daemon did not offer the anthy engine" >&2
        kill "$daemon"
        exit 1
    fi
    # Told directly where the daemon listens (else found through the machine id and the display).
    IBUS_ADDRESS=$(ibus address) QT_QPA_PLATFORM=xcb QT_IM_MODULE=ibus "$TEST_PROGRAM"
    status=$?
    ibus exit >/dev/null 2>&1 || kill "$daemon" 2>/dev/null
    wait "$daemon" 2>/dev/null
    exit $status
' || status=$?
exit $status
