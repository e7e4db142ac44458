#!/usr/bin/env bash
# The zip checker finds each fault it is there for: a good zip passes; a test plug-in added, a
# manifest file missing, a 64-bit plug-in in the 32-bit zip, a program without version resource,
# readme.txt with LF line ends or in UTF-8 each fail with their own message.
#   checker-bites.sh ZIP32 DIST32 DIST64 VERSION
set -uo pipefail
zip=$(realpath "$1") dist32=$(realpath "$2") dist64=$(realpath "$3") version=$4
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
top=$(basename "$zip" .zip)
failures=0
unzip -q "$zip" -d "$work/good" || exit 1
check() { # description, expected message (empty: must pass), then how to spoil the copy
    local what=$1 message=$2
    shift 2
    rm -rf "$work/case" && cp -r "$work/good" "$work/case"
    (cd "$work/case/$top" && eval "$*")
    rm -f "$work/$top.zip"
    (cd "$work/case" && zip -qr "$work/$top.zip" "$top")
    out=$("$here/check-package.py" zip "$work/$top.zip" "$here/windows.manifest" 32 "$version" 2>&1)
    status=$?
    if [ -z "$message" ]; then
        [ $status = 0 ] && { echo "ok: $what"; return; }
    elif [ $status != 0 ] && grep -qF -- "$message" <<<"$out"; then
        echo "ok: $what"
        return
    fi
    echo "FAILED: $what (status $status):" >&2
    echo "$out" >&2
    failures=$((failures + 1))
}
# Renames the root resource directory's RT_VERSION (16) entry of a PE file to an unused type, so
# the file still loads but carries no version resource.
drop_version_resource() {
    python3 - "$1" "$here" <<'PY'
import importlib.util, struct, sys
found = importlib.util.spec_from_file_location("check", sys.argv[2] + "/check-package.py")
check = importlib.util.module_from_spec(found)
found.loader.exec_module(check)
data = bytearray(open(sys.argv[1], "rb").read())
_, _, rva, _, sections = check.pe_sections(data)
base = check.rva_to_offset(rva, sections)
named, ids = struct.unpack_from("<HH", data, base + 12)
for i in range(named + ids):
    at = base + 16 + 8 * i
    if struct.unpack_from("<I", data, at)[0] == 16:
        struct.pack_into("<I", data, at, 0x7FFF)
open(sys.argv[1], "wb").write(data)
PY
}
check "the zip as made passes" "" true
check "a test plug-in" "not in the manifest: TestPlugin.spi" cp "$dist32/TestPlugin.spi" .
check "the ifjpeg stand-in" "not in the manifest: ifjpeg.spi" cp "$dist32/ifjpeg.spi" .
check "a missing plug-in" "missing Kistel.spi" rm Kistel.spi
check "a 64-bit plug-in" "Pictorn.spi: machine type 0x8664" cp "$dist64/Pictorn.sph" Pictorn.spi
check "no version resource" "spihost.exe: no version resource" drop_version_resource spihost.exe
check "readme.txt with LF" "readme.txt: a line ends otherwise than CR LF" "sed -i 's/\r$//' readme.txt"
check "readme.txt in UTF-8" "readme.txt: not cp932 text" "iconv -f CP932 -t UTF-8 readme.txt > r && mv r readme.txt"
check "readme-en.txt without final CR LF" "readme-en.txt: the last line does not end with CR LF" "printf 'x' >> readme-en.txt"
echo "$failures failed"
[ $failures = 0 ]
