#!/usr/bin/env bash
# The FFmpeg runtime's folders keep their direction: read/ and write/ include
# nothing of each other, and the shared floor includes none of read/, write/
# or module/. The trace (trace/) wraps any object of either direction through
# its interfaces alone: it includes none of read/, write/ or module/, and
# only module/ hands objects to it. The ASF library (asf/) stays below its
# users: it includes only its own headers and the C++ library's, nothing of
# the runtimes, the core, the command, FFmpeg or the OS. Prints every
# include that breaks it; fails when there is one.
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
asf="$1/asf"
# Its own headers by "asf/..." or its sources' own by a bare name; the
# standard library's by <name> without a folder or a .h.
found=$(grep -Hn -E '^[[:space:]]*#[[:space:]]*include' -r "$asf" |
    grep -v -E '#[[:space:]]*include[[:space:]]*("asf/[a-z_]+\.h"|"[a-z_]+\.h"|<[a-z_]+>)' || true)
bare=$(grep -Hn -E '#[[:space:]]*include[[:space:]]*"[a-z_]+\.h"' -r "$asf" | while IFS=: read -r file line text; do
    name=$(printf '%s' "$text" | sed -E 's/.*"([a-z_]+\.h)".*/\1/')
    [ -f "$(dirname "$file")/$name" ] || printf '%s:%s:%s\n' "$file" "$line" "$text"
done)
os=$(grep -Hn -E '#[[:space:]]*include[[:space:]]*<(fstream|iostream|thread|mutex|filesystem|unistd|fcntl)>' -r "$asf" || true)
for broken in "$found" "$bare" "$os"; do
    if [ -n "$broken" ]; then
        printf '%s\n' "$broken" >&2
        status=1
    fi
done
[ $status -eq 0 ] && echo "runtime layout: read/ and write/ apart, the trace beside them, the floor below all; asf/ below its users"
exit $status
