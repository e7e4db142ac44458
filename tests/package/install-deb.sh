#!/usr/bin/env bash
# With CI=true only (it changes the system): installs the Debian package with dpkg -i, uses what it
# put on PATH (the tools, the plug-ins through spihost, quillet on the X display), asks the desktop
# caches that the package's files refresh through the file triggers of the packages that own them
# (MIME database, desktop entries, gdk-pixbuf loaders), then removes it with dpkg --purge and checks
# that no file of the package is left and the caches forgot it.
#   install-deb.sh DEB VERSION SOURCE_DIR
set -uo pipefail
deb=$1 version=$2 source=$3
if [ "${CI:-}" != "true" ]; then
    echo "skipped: installs the package into the system only when CI=true"
    exit 0
fi
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
status=0
fail() {
    echo "install-deb: $*" >&2
    status=1
}
# dpkg refuses while another dpkg or apt holds its lock: wait for it a while.
dpkg_run() {
    local tries=0 out
    while :; do
        out=$($sudo dpkg "$@" 2>&1) && { echo "$out"; return 0; }
        if grep -q 'lock' <<<"$out" && [ $tries -lt 60 ]; then
            tries=$((tries + 1))
            sleep 2
            continue
        fi
        echo "$out" >&2
        return 1
    done
}
if dpkg-query -W -f='${Status}' quillet 2>/dev/null | grep -q 'installed'; then
    echo "install-deb: a quillet package is already installed here; not touching it" >&2
    exit 1
fi
dpkg_run -i "$deb" >/dev/null || { echo "install-deb: dpkg -i $deb failed" >&2; exit 1; }
mapfile -t owned < <(dpkg -L quillet)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
mkdir -p "$HOME"

# The programs on PATH, each by its version and one piece of real work.
for tool in spihost sarpack pdt10enc quillet; do
    path=$(command -v "$tool") || { fail "$tool is not on PATH"; continue; }
    [ "$path" = "/usr/bin/$tool" ] || fail "$tool on PATH is $path, not /usr/bin/$tool"
    out=$(env -u DISPLAY "$tool" --version 2>&1) || fail "$tool --version failed: $out"
    grep -q "$version" <<<"$out" || fail "$tool --version says '$out', not $version"
done
mkdir -p "$work/pack/sub"
printf 'first' > "$work/pack/a.txt"
printf 'second' > "$work/pack/sub/b.txt"
sarpack "$work/pack" "$work/x.sar" >/dev/null || fail "sarpack failed"
listing=$(spihost Kistel list "$work/x.sar" 2>&1) || fail "spihost Kistel list failed: $listing"
grep -q $'\tsub\\\\\tb.txt\t' <<<"$listing" || fail "spihost Kistel (the installed plug-in) does not list sub\\b.txt: $listing"
spihost Kistel extract "$work/x.sar" 'sub\b.txt' -o "$work/b.out" >/dev/null &&
    [ "$(cat "$work/b.out" 2>/dev/null)" = second ] || fail "spihost Kistel extract gave the wrong bytes"
# A 4 x 3 RGBA PNG with a mask, written by Python's zlib.
python3 - "$work/p.png" <<'PY' || fail "could not write the PNG fixture"
import struct, sys, zlib
w, h = 4, 3
rows = b"".join(b"\0" + b"".join(bytes((x * 60, y * 100, 90, 255 if x else 0)) for x in range(w)) for y in range(h))
chunk = lambda kind, data: struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")
open(sys.argv[1], "wb").write(png)
PY
pdt10enc "$work/p.png" "$work/p.pdt" --verify >/dev/null || fail "pdt10enc failed"
spihost Pictorn picture "$work/p.pdt" -o "$work/p.bmp" >/dev/null || fail "spihost Pictorn picture failed"
# The converter takes the package's plug-ins by default.
spihost convert "$work/p.pdt" -o "$work/converted" >/dev/null 2>&1 && [ -s "$work/converted/p.png" ] ||
    fail "spihost convert made no PNG with the installed plug-ins"
for plugin in Pictorn Plexar Ondelva Ondelvam Tessik Tessikm Kistel; do
    spihost "$plugin" info >/dev/null 2>&1 || fail "spihost $plugin info failed (the plug-in or libspilocal.so not found)"
done

# quillet on the display (with-display gives one): a window with its title appears.
if [ -n "${DISPLAY:-}" ]; then
    printf 'abc\r\n' > "$work/s.zeko"
    quillet "$work/s.zeko" >/dev/null 2>&1 &
    pid=$!
    found=""
    for _ in $(seq 50); do
        found=$(xdotool search --pid "$pid" --name 'Quillet' 2>/dev/null | head -1)
        [ -n "$found" ] && break
        sleep 0.2
    done
    [ -n "$found" ] || fail "quillet showed no window within 10 s"
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
else
    fail "no X display for quillet (run under scripts/with-display)"
fi

# The desktop caches, refreshed by the triggers.
printf 'x\r\n' > "$work/t.zeko"
type=$(xdg-mime query filetype "$work/t.zeko" 2>/dev/null)
[ "$type" = "text/x-zeko" ] || fail "the MIME database gives '$type' for a .zeko file, not text/x-zeko"
app=$(xdg-mime query default text/x-zeko 2>/dev/null)
[ "$app" = "quillet.desktop" ] || fail "xdg-mime query default text/x-zeko answers '$app', not quillet.desktop"
# PDT10 pictures are known to the desktop: their type, a thumbnail through the installed loader.
type=$(xdg-mime query filetype "$work/p.pdt" 2>/dev/null)
[ "$type" = "image/x-pdt10" ] || fail "the MIME database gives '$type' for a .pdt file, not image/x-pdt10"
gdk-pixbuf-thumbnailer -s 128 "$work/p.pdt" "$work/p-thumb.png" 2>/dev/null && [ -s "$work/p-thumb.png" ] ||
    fail "gdk-pixbuf-thumbnailer made no thumbnail of a PDT10 picture with the installed loader"
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
loaders=()
for f in "${owned[@]}"; do
    [[ "$f" == */gdk-pixbuf-2.0/*/loaders/*.so ]] && loaders+=("$f")
done
cache=$(ls /usr/lib/"$multiarch"/gdk-pixbuf-2.0/*/loaders.cache 2>/dev/null | head -1)
for loader in "${loaders[@]}"; do
    grep -q "\"$loader\"" "$cache" || fail "the gdk-pixbuf loader cache $cache does not list $loader"
    "/usr/lib/$multiarch/gdk-pixbuf-2.0/gdk-pixbuf-query-loaders" 2>/dev/null | grep -q "\"$loader\"" ||
        fail "gdk-pixbuf-query-loaders does not list $loader"
done

# Removal: nothing of the package left, and the caches forget it.
dpkg_run --purge quillet >/dev/null || fail "dpkg --purge quillet failed"
for f in "${owned[@]}"; do
    if [ -e "$f" ] && [ ! -d "$f" ]; then
        fail "$f is left after dpkg --purge"
    fi
done
[ -e "/usr/lib/$multiarch/quillet" ] && fail "/usr/lib/$multiarch/quillet is left after dpkg --purge"
app=$(xdg-mime query default text/x-zeko 2>/dev/null)
[ -z "$app" ] || fail "after removal xdg-mime query default text/x-zeko still answers '$app'"
for loader in "${loaders[@]}"; do
    grep -q "\"$loader\"" "$cache" && fail "after removal the loader cache still lists $loader"
done
[ $status = 0 ] && echo "install-deb: installed, used from PATH and removed without a trace"
exit $status
