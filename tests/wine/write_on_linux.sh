#!/usr/bin/env bash
# Writes DIR/written.wmv through libtessra.so on Linux (the FFmpeg runtime),
# with FFmpeg's decode of it beside it as make_media.sh makes them
# (written.bgr24, written.pts), so that Wine's runtime reads a file this
# library wrote.
#   write_on_linux.sh REPO LINUX_BUILD_DIR DIR
set -euo pipefail
repo=$1 build=$2 dir=$3
mkdir -p "$build" "$dir"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$repo" -B "$build" >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target tessra >"$build/linux-writer-build.log" 2>&1 ||
  { cat "$build/linux-writer-build.log"; exit 1; }
cc -std=c11 -O2 -Wall -Wextra -Werror -I"$repo/include" -o "$build/linux_writer" \
  "$repo/tests/wine/linux_writer.c" -L"$build" -ltessra -Wl,-rpath,"$build" -lm
"$build/linux_writer" "$dir/written.wmv"
cd "$dir"
ffmpeg -hide_banner -loglevel error -nostdin -y -i written.wmv -map 0:v:0 -fps_mode passthrough \
  -f rawvideo -pix_fmt bgr24 written.bgr24
ffprobe -v error -select_streams v:0 -show_entries frame=pts_time -of csv=p=0 written.wmv >written.pts
