#!/usr/bin/env bash
# The FFmpeg runtime's folders keep their direction: read/ and write/ include
# nothing of each other, and the shared floor includes none of read/, write/
# or module/. Prints every include that breaks it; fails when there is one.
set -euo pipefail
runtime="$1/runtimes/ffmpeg"
status=0
check() { # folder-or-files, forbidden pattern
    local found
    found=$(grep -Hn -E "#include \"($2)/" "${@:3}" 2>/dev/null || true)
    if [ -n "$found" ]; then
        printf '%s\n' "$found" >&2
        status=1
    fi
}
check read write "$runtime"/read/*
check write read "$runtime"/write/*
check floor 'read|write|module' "$runtime"/*.h "$runtime"/*.cpp
[ $status -eq 0 ] && echo "runtime layout: read/ and write/ apart, the floor below both"
exit $status
