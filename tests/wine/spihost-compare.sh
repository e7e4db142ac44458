#!/usr/bin/env bash
# Runs one spihost command with the native plug-in, then with the 32-bit spihost.exe and .spi and
# the 64-bit spihost.exe and .sph under Wine, and fails unless standard output, exit status and
# the written output (a file or a folder) are the same, byte for byte, in all three.
#
#   spihost-compare.sh PLUGIN_NAME ARG...
#
# In the arguments, {plugin} stands for the flavour's plug-in and {out} for a fresh output path
# of the flavour (a folder when the first argument after the plug-in's name is --folder-output).
# Environment: TOOLKIT_DIST, TOOLKIT_WIN32_DIST, TOOLKIT_WIN64_DIST, TOOLKIT_WORK, WINEPREFIX.
set -uo pipefail
name=$1; shift
folder=0
if [ "${1:-}" = "--folder-output" ]; then folder=1; shift; fi
work=${TOOLKIT_WORK:?}/$(echo "$name $*" | md5sum | cut -c1-12)
rm -rf "$work"; mkdir -p "$work"

run_flavour() { # flavour spihost plugin [wine]
    local flavour=$1 host=$2 plugin=$3 runner=${4:-}
    local out="$work/$flavour.out"
    [ $folder = 1 ] && mkdir -p "$out"
    local args=()
    for a in "${cmd[@]}"; do
        a=${a//\{plugin\}/$plugin}
        a=${a//\{out\}/$out}
        args+=("$a")
    done
    if [ ! -f "$plugin" ] || [ ! -f "$host" ]; then
        echo "spihost-compare: missing $host or $plugin (build the $flavour flavour first)" >&2
        exit 1
    fi
    $runner "$host" "${args[@]}" >"$work/$flavour.stdout" 2>"$work/$flavour.stderr"
    echo $? >"$work/$flavour.status"
}

cmd=("$@")
run_flavour native "$TOOLKIT_DIST/spihost" "$TOOLKIT_DIST/$name.so"
run_flavour win32 "$TOOLKIT_WIN32_DIST/spihost.exe" "$TOOLKIT_WIN32_DIST/$name.spi" wine
run_flavour win64 "$TOOLKIT_WIN64_DIST/spihost.exe" "$TOOLKIT_WIN64_DIST/$name.sph" wine

status=0
for flavour in win32 win64; do
    for part in stdout status; do
        if ! cmp -s "$work/native.$part" "$work/$flavour.$part"; then
            echo "$flavour differs from native in $part:" >&2
            diff <(xxd "$work/native.$part") <(xxd "$work/$flavour.$part") | head -20 >&2
            status=1
        fi
    done
    # The written output: {out} itself, or {out} with a suffix (-o {out}.bmp).
    for native_out in "$work"/native.out "$work"/native.out.*; do
        suffix=${native_out#"$work/native.out"}
        if [ -e "$native_out" ] || [ -e "$work/$flavour.out$suffix" ]; then
            if ! diff -r "$native_out" "$work/$flavour.out$suffix" >/dev/null 2>&1; then
                echo "$flavour differs from native in the written output $flavour.out$suffix" >&2
                status=1
            fi
        fi
    done
done
echo "native: exit $(cat "$work/native.status"), $(wc -c <"$work/native.stdout") bytes of output"
cat "$work/native.stderr" >&2
[ $status = 0 ] && echo "same bytes in all three flavours"
exit $status
