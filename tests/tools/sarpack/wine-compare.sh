#!/usr/bin/env bash
# sarpack.exe of both Windows widths under Wine against the native sarpack, on a folder with
# Japanese names and subfolders (names whose second byte in code page 932 is the byte of "\",
# half-width katakana, NEC and IBM extension characters, an empty file) that lies under a folder
# no ANSI code page can name: the archives must be the same, byte for byte. Then folders holding
# a name without a code page 932 form: every build refuses it (exit 1) and leaves no archive. And
# --version prints the same line everywhere.
#   wine-compare.sh NATIVE_SARPACK WIDE_FOLDER_NAME
# Environment: TOOLKIT_WIN32_DIST, TOOLKIT_WIN64_DIST, TOOLKIT_WORK, WINEPREFIX.
set -uo pipefail
native=$1 wide=$2
work=${TOOLKIT_WORK:?}
rm -rf "$work"
base="$work/$wide"
in="$base/入力"
mkdir -p "$in/画像/サブ" "$in/表示" "$in/ab"
printf 'hello\r\n' >"$in/テキスト.txt"
head -c 70000 /dev/urandom >"$in/画像/サブ/絵.bin"
printf 'so\n' >"$in/表示/ソース.txt"
printf 'kana\n' >"$in/ｶﾀｶﾅ.txt"
printf 'ext\n' >"$in/①髙～.txt"
: >"$in/空.txt"
printf 'x\n' >"$in/ab/z.txt"
printf 'y\n' >"$in/B.txt"

status=0
fail() { echo "sarpack wine-compare: $*" >&2; status=1; }
win() { # width, then arguments with Windows paths
    local exe="$(eval echo "\$TOOLKIT_WIN$1_DIST")/sarpack.exe"
    shift
    [ -f "$exe" ] || { echo "sarpack wine-compare: missing $exe (build the Windows flavours)" >&2; exit 1; }
    wine "$exe" "$@"
}
wpath() { winepath -w "$1" 2>/dev/null; }

"$native" "$in" "$base/native.sar" >/dev/null || fail "the native sarpack failed"
for bits in 32 64; do
    out="$base/出力$bits.sar"
    win $bits "$(wpath "$in")" "$(wpath "$out")" >"$work/win$bits.stdout" 2>"$work/win$bits.stderr" ||
        fail "sarpack.exe ($bits-bit) failed: $(cat "$work/win$bits.stderr")"
    if ! cmp "$base/native.sar" "$out"; then
        fail "the $bits-bit archive differs from the native one"
        diff <(xxd "$base/native.sar" | head -40) <(xxd "$out" | head -40) | head -20 >&2
    fi
    # Written again over the first: the archive is replaced, not refused.
    win $bits "$(wpath "$in")" "$(wpath "$out")" >/dev/null 2>&1 || fail "sarpack.exe ($bits-bit) cannot replace $out"
    cmp -s "$base/native.sar" "$out" || fail "the replaced $bits-bit archive differs"
done
members=$(od -An -N2 -tu1 "$base/native.sar" | awk '{print $1 * 256 + $2}')
[ "$members" = 8 ] || fail "the native archive holds $members members, not 8"

# Names code page 932 cannot hold: Hangul, and the yen sign, whose best-fit form would be the
# byte of "\" and so a folder separator. Refused by every build, with no archive left behind.
case=0
for name in 한.txt ¥.txt; do
    case=$((case + 1))
    bad="$base/不可$case"
    mkdir -p "$bad"
    printf 'k\n' >"$bad/$name"
    "$native" "$bad" "$base/bad-native.sar" >/dev/null 2>&1
    [ $? = 1 ] || fail "the native sarpack did not refuse $name"
    for bits in 32 64; do
        out="$base/bad$case-$bits.sar"
        win $bits "$(wpath "$bad")" "$(wpath "$out")" >/dev/null 2>"$work/bad$bits.stderr"
        rc=$?
        [ $rc = 1 ] || fail "sarpack.exe ($bits-bit) gave exit $rc, not 1, for $name"
        grep -q "$name: the name has no code page 932 form" "$work/bad$bits.stderr" ||
            fail "sarpack.exe ($bits-bit) did not say why: $(cat "$work/bad$bits.stderr")"
        [ ! -e "$out" ] && [ ! -e "$out.part" ] || fail "sarpack.exe ($bits-bit) left a file behind"
    done
done

expected=$("$native" --version)
for bits in 32 64; do
    got=$(win $bits --version | tr -d '\r')
    [ "$got" = "$expected" ] || fail "sarpack.exe ($bits-bit) --version says '$got', not '$expected'"
done
[ $status = 0 ] && echo "native, 32-bit and 64-bit sarpack: the same archive of $members members ($(wc -c <"$base/native.sar") bytes)"
exit $status
