#!/usr/bin/env bash
# Checks a Windows build: its export table names exactly the names of the .def file, plain and
# undecorated, and it imports only system DLLs. With --wide-twins every interface export present
# (GetPluginInfo, IsSupported, GetPictureInfo, GetPicture, GetPreview, GetArchiveInfo, GetFileInfo,
# GetFile) must have its wide-character twin (the same name with W) exported beside it.
#   check-dll.sh [--wide-twins] FILE.dll|.spi|.sph|.exe [DEF_FILE]
set -euo pipefail
twins=0
if [ "${1:-}" = "--wide-twins" ]; then twins=1; shift; fi
file=$1; def=${2:-}
[ -f "$file" ] || { echo "check-dll: $file was not built" >&2; exit 1; }
allowed='^(kernel32|user32|gdi32|advapi32|comdlg32|comctl32|imm32|ole32|oleacc|oleaut32|msvcrt)\.dll$'
status=0
while read -r dll; do
    if ! grep -Eq "$allowed" <<<"${dll,,}"; then
        echo "check-dll: $file imports $dll, which is not a system DLL" >&2
        status=1
    fi
done < <(objdump -p "$file" | sed -n 's/^[[:space:]]*DLL Name: //p')
if [ -n "$def" ]; then
    expected=$(sed -n '/^EXPORTS/,$p' "$def" | sed '1d' | awk '{print $1}' | sed 's/[@=].*//' | grep -v '^;' | grep -v '^$' | sort)
    actual=$(objdump -p "$file" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p' | sort)
    if [ "$expected" != "$actual" ]; then
        echo "check-dll: the exports of $file differ from $def" >&2
        diff <(echo "$expected") <(echo "$actual") >&2 || true
        status=1
    fi
    if grep -q '[@?]' <<<"$actual"; then
        echo "check-dll: $file exports decorated names" >&2
        status=1
    fi
    if [ $twins = 1 ]; then
        for name in GetPluginInfo IsSupported GetPictureInfo GetPicture GetPreview GetArchiveInfo GetFileInfo GetFile; do
            if grep -qx "$name" <<<"$actual" && ! grep -qx "${name}W" <<<"$actual"; then
                echo "check-dll: $file exports $name but not ${name}W" >&2
                status=1
            fi
        done
        grep -q 'W$' <<<"$actual" || { echo "check-dll: $file exports no wide-character names" >&2; status=1; }
    fi
fi
[ $status = 0 ] && echo "$file: exports and imports as expected"
exit $status
