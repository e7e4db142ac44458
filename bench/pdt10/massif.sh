#!/usr/bin/env bash
# Heap the PDT10 decoder uses beyond its target, measured with valgrind's massif on the
# benchmark's pictures: for each picture and mode, the peak heap of one decode minus the peak
# of the same run without the decode (the file copy and the target). Requested bytes only
# (--heap-admin=0), allocator bookkeeping not counted.
#   bench/pdt10/massif.sh [BUILD_DIR]     (default build/linux; needs pdt10_heap_probe built)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/linux}
probe=$build/bench/pdt10_heap_probe
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$probe" write "$tmp"

peak() { # FILE MODE -> peak heap bytes
    valgrind --tool=massif --heap-admin=0 --stacks=no --massif-out-file="$tmp/massif.out" \
        "$probe" decode "$1" "$2" >/dev/null 2>&1
    grep -o 'mem_heap_B=[0-9]*' "$tmp/massif.out" | cut -d= -f2 | sort -n | tail -1
}

printf '%-8s %-6s %12s %12s %12s\n' picture mode peak baseline decoder
for pic in sprite photo icon; do
    base=$(peak "$tmp/$pic.pdt" none)
    for mode in plain key blend; do
        p=$(peak "$tmp/$pic.pdt" "$mode")
        printf '%-8s %-6s %12d %12d %12d\n' "$pic" "$mode" "$p" "$base" $((p - base))
    done
done
