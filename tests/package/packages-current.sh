#!/usr/bin/env bash
# Fails, saying what to do, unless each release package exists and is newer than every file of its
# build's dist folder that it holds (a rebuild after ./package leaves the packages stale).
#   packages-current.sh PACKAGE DIST [PACKAGE DIST ...]
set -uo pipefail
status=0
while [ $# -ge 2 ]; do
    package=$1 dist=$2
    shift 2
    if [ ! -f "$package" ]; then
        echo "packages-current: $package is missing; run ./package" >&2
        status=1
        continue
    fi
    case "$package" in
    *.zip) names=$(unzip -Z1 "$package") ;;
    *.deb) names=$(dpkg-deb --fsys-tarfile "$package" | tar -t) ;;
    esac
    stale=""
    while read -r name; do
        [ -n "$name" ] || continue
        built=$(find "$dist" -maxdepth 1 -type f -iname "$(basename "$name")" -newer "$package" -print -quit)
        [ -n "$built" ] && stale="$built"
    done <<<"$names"
    if [ -n "$stale" ]; then
        echo "packages-current: $package is older than $stale; run ./package" >&2
        status=1
    else
        echo "$package is current"
    fi
done
exit $status
