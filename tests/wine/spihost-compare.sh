#!/usr/bin/env bash
# Runs one spihost command with the native plug-in, then with the 32-bit spihost.exe and .spi and
# the 64-bit spihost.exe and .sph under Wine, each through the ANSI exports and again through the
# wide-character exports (--wide), and fails unless standard output, exit status and the written
# output (a file or a folder) are the same, byte for byte, in all five.
#
#   spihost-compare.sh PLUGIN_NAME [--folder-output] [--ansi-only | --wide-only] [--out-in NAME] ARG...
#
# In the arguments, {plugin} stands for the flavour's plug-in and {out} for a fresh output path
# of the flavour (a folder with --folder-output), inside a folder called NAME with --out-in.
# --ansi-only leaves out the wide runs (a plug-in without wide exports); --wide-only the ANSI runs
# of the Windows builds (names their ANSI code page cannot hold, which only the wide exports
# reach).
# Environment: TOOLKIT_DIST, TOOLKIT_WIN32_DIST, TOOLKIT_WIN64_DIST, TOOLKIT_WORK, WINEPREFIX.
set -uo pipefail
name=$1; shift
work=${TOOLKIT_WORK:?}/$(echo "$name $*" | md5sum | cut -c1-12)
folder=0 ansi=1 wide=1 outdir=$work
while :; do
    case "${1:-}" in
    --folder-output) folder=1; shift ;;
    --ansi-only) wide=0; shift ;;
    --wide-only) ansi=0; shift ;;
    --out-in) outdir=$work/$2; shift 2 ;;
    *) break ;;
    esac
done
rm -rf "$work"; mkdir -p "$work" "$outdir"

run_flavour() { # flavour spihost plugin [wine [--wide]]
    local flavour=$1 host=$2 plugin=$3 runner=${4:-} mode=${5:-}
    local out="$outdir/$flavour.out"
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
    $runner "$host" "${args[@]}" $mode >"$work/$flavour.stdout" 2>"$work/$flavour.stderr"
    echo $? >"$work/$flavour.status"
}

cmd=("$@")
flavours=()
run_flavour native "$TOOLKIT_DIST/spihost" "$TOOLKIT_DIST/$name.so"
if [ $ansi = 1 ]; then
    run_flavour win32 "$TOOLKIT_WIN32_DIST/spihost.exe" "$TOOLKIT_WIN32_DIST/$name.spi" wine
    run_flavour win64 "$TOOLKIT_WIN64_DIST/spihost.exe" "$TOOLKIT_WIN64_DIST/$name.sph" wine
    flavours+=(win32 win64)
fi
if [ $wide = 1 ]; then
    run_flavour win32-wide "$TOOLKIT_WIN32_DIST/spihost.exe" "$TOOLKIT_WIN32_DIST/$name.spi" wine --wide
    run_flavour win64-wide "$TOOLKIT_WIN64_DIST/spihost.exe" "$TOOLKIT_WIN64_DIST/$name.sph" wine --wide
    flavours+=(win32-wide win64-wide)
fi

status=0
for flavour in "${flavours[@]}"; do
    for part in stdout status; do
        if ! cmp -s "$work/native.$part" "$work/$flavour.$part"; then
            echo "$flavour differs from native in $part:" >&2
            diff <(xxd "$work/native.$part") <(xxd "$work/$flavour.$part") | head -20 >&2
            cat "$work/$flavour.stderr" >&2
            status=1
        fi
    done
    # The written output: {out} itself, or {out} with a suffix (-o {out}.bmp).
    for native_out in "$outdir"/native.out "$outdir"/native.out.*; do
        suffix=${native_out#"$outdir/native.out"}
        if [ -e "$native_out" ] || [ -e "$outdir/$flavour.out$suffix" ]; then
            if ! diff -r "$native_out" "$outdir/$flavour.out$suffix" >/dev/null 2>&1; then
                echo "$flavour differs from native in the written output $flavour.out$suffix" >&2
                status=1
            fi
        fi
    done
done
echo "native: exit $(cat "$work/native.status"), $(wc -c <"$work/native.stdout") bytes of output"
cat "$work/native.stderr" >&2
[ $status = 0 ] && echo "same bytes in all of native ${flavours[*]}"
exit $status
