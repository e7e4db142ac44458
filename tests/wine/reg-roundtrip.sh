#!/usr/bin/env bash
# The registry side of the platform layer: values of odd sizes and types written and read back
# through spihost, natively (files under XDG_CONFIG_HOME) and under Wine (Wine's registry), must
# print the same.
set -uo pipefail
work=${TOOLKIT_WORK:?}; rm -rf "$work"; mkdir -p "$work"
export XDG_CONFIG_HOME=$work/config
key="Software\\ToolkitTest\\Reg$$"
run() { # runner host
    local r=$1 h=$2
    $r "$h" reg "$key" threshold --binary 2c01 &&
    $r "$h" reg "$key" rgb --binary ff0080 &&
    $r "$h" reg "$key" use_bg --dword 1 &&
    $r "$h" reg "$key" bg_file --sz 'C:\bg.bmp' &&
    $r "$h" reg "$key" && $r "$h" reg "$key" use_bg
}
run "" "$TOOLKIT_DIST/spihost" >"$work/native" 2>&1
status=0
for f in win32 win64; do
    dist_var=TOOLKIT_${f^^}_DIST
    run wine "${!dist_var}/spihost.exe" >"$work/$f" 2>&1
    if ! cmp -s "$work/native" "$work/$f"; then
        echo "$f prints other values than native:" >&2
        diff "$work/native" "$work/$f" >&2
        status=1
    fi
done
cat "$work/native"
exit $status
