#!/usr/bin/env bash
# The FFmpeg runtime's folders keep their direction: read/ and write/ include
# nothing of each other, and the shared floor includes none of read/, write/
# or module/. The trace (trace/) wraps any object of either direction through
# its interfaces alone: it includes none of read/, write/ or module/, and
# only module/ hands objects to it. Prints every include that breaks it; fails when there is one.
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
check read 'write|trace' "$runtime"/read/*
check write 'read|trace' "$runtime"/write/*
check floor 'read|write|module|trace' "$runtime"/*.h "$runtime"/*.cpp
check trace 'read|write|module' "$runtime"/trace/*
[ $status -eq 0 ] && echo "runtime layout: read/ and write/ apart, the trace beside them, the floor below all"
exit $status
