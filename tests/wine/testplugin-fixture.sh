#!/usr/bin/env bash
# A fixture step: a 5 x 3 picture of the test plug-in's format ("TPIC", width, height, then three
# bytes a pixel) at PATH.
#   testplugin-fixture.sh PATH
set -euo pipefail
mkdir -p "$(dirname "$1")"
{
    printf 'TPIC\005\003'
    head -c 45 /dev/urandom
} >"$1"
