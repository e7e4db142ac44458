#!/usr/bin/env bash
# A fixture step: makes FOLDER afresh and copies the given files into it (the Wine tests put copies
# of their fixtures under a folder whose name no ANSI code page can hold).
#   copy-fixtures.sh FOLDER FILE...
set -euo pipefail
folder=$1
shift
rm -rf "$folder"
mkdir -p "$folder"
cp -- "$@" "$folder/"
