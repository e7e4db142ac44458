#!/usr/bin/env bash
# The Debian package's programs and plug-ins work from the package's own tree, without installing:
# every ELF file finds all its libraries (libspilocal.so through its search path, which names only
# folders of the package relative to $ORIGIN, never an empty entry or the build machine), and the
# unpacked spihost finds the plug-ins of the package's plug-in folder by name.
#   deb-unpacked.sh DEB
set -uo pipefail
deb=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() {
    echo "deb-unpacked: $*" >&2
    status=1
}
dpkg-deb -x "$deb" "$work/root" || exit 1
checked=0
while read -r f; do
    head -c 4 "$f" | grep -q 'ELF' || continue
    checked=$((checked + 1))
    rel=${f#"$work/root"}
    missing=$(ldd "$f" 2>&1 | grep 'not found')
    [ -z "$missing" ] || fail "$rel: $missing"
    path=$(readelf -d "$f" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p')
    if [ -n "$path" ]; then
        case ":$path:" in
        *::*) fail "$rel: its search path '$path' has an empty entry (the current folder)" ;;
        esac
        IFS=: read -ra entries <<<"$path"
        for entry in "${entries[@]}"; do
            [[ "$entry" == '$ORIGIN'* ]] || fail "$rel: its search path names '$entry', not a folder relative to \$ORIGIN"
        done
    fi
done < <(find "$work/root" -type f)
[ $checked -gt 0 ] || fail "no ELF files in $deb"
bin="$work/root/usr/bin"
"$bin/spihost" --version >/dev/null || fail "the unpacked spihost does not start"
for plugin in Pictorn Plexar Ondelva Ondelvam Tessik Tessikm Kistel; do
    out=$(cd "$work" && "$bin/spihost" "$plugin" info 2>&1) || fail "spihost $plugin info: $out"
done
mkdir -p "$work/pack"
printf 'member' > "$work/pack/m.txt"
"$bin/sarpack" "$work/pack" "$work/p.sar" >/dev/null || fail "the unpacked sarpack failed"
out=$("$bin/spihost" Kistel extract "$work/p.sar" m.txt -o "$work/m.out" 2>&1) || fail "spihost Kistel extract: $out"
[ "$(cat "$work/m.out" 2>/dev/null)" = member ] || fail "the member came back wrong"
[ $status = 0 ] && echo "$checked ELF files of $deb find their libraries; spihost finds the package's plug-ins"
exit $status
