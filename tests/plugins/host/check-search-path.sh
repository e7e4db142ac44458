#!/usr/bin/env bash
# Checks the library search path of every shared object and program in a Linux dist folder: none
# names a folder of the build machine; $ORIGIN alone, and only in those that need a library of
# the folder (libspilocal.so).
#   check-search-path.sh DIST_DIR
set -uo pipefail
dist=$1
status=0 checked=0
for f in "$dist"/*; do
    [ -f "$f" ] && head -c 4 "$f" | grep -q 'ELF' || continue
    checked=$((checked + 1))
    path=$(readelf -d "$f" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p')
    needs_local=0
    dynamic=$(readelf -d "$f")
    grep -q 'Shared library: \[libspilocal.so\]' <<<"$dynamic" && needs_local=1
    if [ $needs_local = 1 ] && [ "$path" != '$ORIGIN' ]; then
        echo "check-search-path: $f needs libspilocal.so but its search path is '${path}', not \$ORIGIN" >&2
        status=1
    elif [ $needs_local = 0 ] && [ -n "$path" ]; then
        echo "check-search-path: $f needs no library of its folder but has the search path '$path'" >&2
        status=1
    fi
done
[ $checked -gt 0 ] || { echo "check-search-path: no ELF files in $dist" >&2; exit 1; }
[ $status = 0 ] && echo "$checked files in $dist: search paths as expected"
exit $status
