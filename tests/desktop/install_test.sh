#!/usr/bin/env bash
# Installs the desktop components into a scratch prefix with cmake --install, as a user installs
# them into ~/.local, and checks that each piece is where the system looks for it and works from
# there: xdg-mime answers image/x-pdt10 for .pdt files (any case) and for a file without
# extension (by its signature), both through the generic path (the shared-mime-info database)
# and the GNOME one (GIO); the installed loader, cached by gdk-pixbuf-query-loaders, makes a
# thumbnail through the command of the installed thumbnailer entry; the installed Qt plug-ins
# are found by Qt through QT_PLUGIN_PATH.
#
#   tests/desktop/install_test.sh BUILD_DIR PDT10ENC QUERY_LOADERS SYSTEM_LOADERS_DIR LOADER_DIR
#                                 QT6_PLUGIN_DIR QT6_TEST [QT5_PLUGIN_DIR QT5_TEST]
# (the plug-in folders as the build installs them, relative to the prefix)
set -euo pipefail
build=$1 enc=$2 query=$3 system_loaders=$4 loader_dir=$5 qt6_dir=$6 qt6_test=$7
qt5_dir=${8:-} qt5_test=${9:-}
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
# The system's programs that load the loader: under a sanitizer build with its runtime first.
foreign() {
    if [ -n "${PDT10_FOREIGN_PRELOAD:-}" ]; then
        LD_PRELOAD="$PDT10_FOREIGN_PRELOAD" ASAN_OPTIONS=detect_leaks=0 "$@"
    else
        "$@"
    fi
}
fail() {
    echo "install_test: $*" >&2
    exit 1
}

components="pdt10-gdk-pixbuf pdt10-qt6 pdt10-mime"
if [ -n "$qt5_dir" ]; then components="$components pdt10-qt5"; fi
for c in $components; do
    cmake --install "$build" --prefix "$prefix" --component "$c" >/dev/null
done
expected=("$loader_dir/libpixbufloader-pdt10.so" "$qt6_dir/imageformats/libqpdt10.so"
    share/mime/packages/pdt10.xml share/thumbnailers/pdt10.thumbnailer)
if [ -n "$qt5_dir" ]; then expected+=("$qt5_dir/imageformats/libqpdt10.so"); fi
for f in "${expected[@]}"; do
    [ -f "$prefix/$f" ] || fail "cmake --install put no $f into the prefix"
done
echo "install_test: installed ${expected[*]}"

convert -size 64x48 gradient:red-blue "PNG24:$work/in.png"
"$enc" "$work/in.png" "$work/picture.pdt" >/dev/null
cp "$work/picture.pdt" "$work/PICTURE.PDT"
cp "$work/picture.pdt" "$work/no-extension"
printf 'PDT10 is only the start of this text\n' >"$work/text.pdt.txt"

update-mime-database "$prefix/share/mime"
export XDG_DATA_HOME="$prefix/share" XDG_DATA_DIRS="$prefix/share:/usr/share"
for desktop in generic GNOME; do
    for f in picture.pdt PICTURE.PDT no-extension; do
        got="$(XDG_CURRENT_DESKTOP=$desktop xdg-mime query filetype "$work/$f")"
        [ "$got" = image/x-pdt10 ] || fail "xdg-mime ($desktop) says $got for $f"
    done
    got="$(XDG_CURRENT_DESKTOP=$desktop xdg-mime query filetype "$work/text.pdt.txt")"
    [ "$got" != image/x-pdt10 ] || fail "xdg-mime ($desktop) takes a text file for a PDT10 picture"
done
echo "install_test: xdg-mime query filetype answers image/x-pdt10"

foreign "$query" "$system_loaders"/*.so "$prefix/$loader_dir"/*.so >"$work/loaders.cache"
grep -q "$prefix/$loader_dir/libpixbufloader-pdt10.so" "$work/loaders.cache" ||
    fail "gdk-pixbuf-query-loaders did not take the installed loader"
exec_line="$(sed -n 's/^Exec=//p' "$prefix/share/thumbnailers/pdt10.thumbnailer")"
[ -n "$exec_line" ] || fail "the thumbnailer entry has no Exec line"
uri="file://$work/picture.pdt"
cmd="${exec_line//%s/128}"
cmd="${cmd//%u/$uri}"
cmd="${cmd//%o/$work/thumb.png}"
# shellcheck disable=SC2086 # the entry's command, split into words as a file manager splits it
GDK_PIXBUF_MODULE_FILE="$work/loaders.cache" foreign $cmd
[ "$(identify -format '%wx%h' "$work/thumb.png")" = 128x96 ] ||
    fail "the thumbnail is $(identify -format '%wx%h' "$work/thumb.png"), not 128x96"
echo "install_test: the thumbnailer entry's command made a 128x96 thumbnail"

QT_PLUGIN_PATH="$prefix/$qt6_dir" QT_QPA_PLATFORM=offscreen "$qt6_test" --gtest_brief=1 >/dev/null ||
    fail "Qt 6 does not read PDT10 through the installed plug-in"
if [ -n "$qt5_dir" ]; then
    QT_PLUGIN_PATH="$prefix/$qt5_dir" QT_QPA_PLATFORM=offscreen "$qt5_test" --gtest_brief=1 >/dev/null ||
        fail "Qt 5 does not read PDT10 through the installed plug-in"
fi
echo "install_test: Qt reads PDT10 through the installed plug-ins"
