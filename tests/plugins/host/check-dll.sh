#!/usr/bin/env bash
# Checks a Windows build: its export table names exactly the names of the .def file, plain and
# undecorated, and it imports only system DLLs.
#   check-dll.sh FILE.dll|.spi|.sph|.exe [DEF_FILE]
set -euo pipefail
file=$1; def=${2:-}
[ -f "$file" ] || { echo "check-dll: $file was not built" >&2; exit 1; }
allowed='^(kernel32|user32|advapi32|comdlg32|msvcrt)\.dll$'
status=0
while read -r dll; do
    if ! echo "$dll" | tr 'A-Z' 'a-z' | grep -Eq "$allowed"; then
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
    if echo "$actual" | grep -q '[@?]'; then
        echo "check-dll: $file exports decorated names" >&2
        status=1
    fi
fi
[ $status = 0 ] && echo "$file: exports and imports as expected"
exit $status
