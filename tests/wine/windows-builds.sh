#!/usr/bin/env bash
# Fails, saying what to do, unless each Windows flavour's outputs exist and are current: its build
# folder has nothing left to do (ninja's dry run), so no source is newer than what dist/ holds.
#   windows-builds.sh FLAVOUR BUILD_DIR DIST_DIR [FLAVOUR BUILD_DIR DIST_DIR ...]
set -uo pipefail
status=0
while [ $# -ge 3 ]; do
    flavour=$1 build=$2 dist=$3
    shift 3
    fix="run: cmake --preset $flavour && cmake --build --preset $flavour"
    if [ ! -f "$build/build.ninja" ] || [ ! -d "$dist" ]; then
        echo "windows-builds: the $flavour flavour was not built ($build, $dist); $fix" >&2
        status=1
        continue
    fi
    pending=$(ninja -C "$build" -n 2>&1)
    if [ $? != 0 ]; then
        echo "windows-builds: cannot ask $build whether it is current:" >&2
        echo "$pending" | tail -5 >&2
        status=1
    elif ! grep -q 'no work to do' <<<"$pending"; then
        echo "windows-builds: $dist is older than its sources ($build has work to do); $fix" >&2
        echo "$pending" | grep '^\[' | head -5 >&2
        status=1
    else
        echo "$flavour: $dist is current"
    fi
done
exit $status
