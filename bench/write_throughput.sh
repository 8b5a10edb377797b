#!/usr/bin/env bash
# Write throughput of libtessra.so on its FFmpeg runtime beside the ffmpeg
# command's for the same settings, measured side by side in one run: for
# each video codec, the same frames (bottom-up BGR24) encoded at the same
# size, rate, bit rate, key-frame interval and coarsest quantiser into an
# ASF file. A benchmark, not a test: it prints, it asserts nothing.
#   bash bench/write_throughput.sh [BUILD_DIR] [WIDTH HEIGHT FRAMES BITRATE]
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$repo/build}
width=${2:-640} height=${3:-480} frames=${4:-500} bitrate=${5:-2000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --build "$build" --target tessra >/dev/null
cc -std=c11 -O2 -Wall -Wextra -I"$repo/include" -o "$work/write_throughput" \
  "$repo/bench/write_throughput.c" -L"$build" -ltessra -Wl,-rpath,"$build" -lm

# What the library sets on every video stream: quality 50 (a coarsest
# quantiser of 20 on this runtime) and a key frame at least every 5 s; the
# runtime allows its rate control 5 frames' worth of bits and encodes on
# one thread.
gop=125 qmax=20 tolerance=$((bitrate * 5 / 25))
echo "frames of ${width}x${height} at 25 fps, $bitrate bit/s, $frames frames"
for pair in WMV1:wmv1 WMV2:wmv2 MP43:msmpeg4 MP42:msmpeg4v2; do
  fourcc=${pair%%:*} encoder=${pair#*:}
  "$work/write_throughput" "$work/lib.wmv" "$work/frames.raw" "$fourcc" "$width" "$height" \
    "$frames" "$bitrate" | sed 's/^/library: /'
  start=$(date +%s.%N)
  ffmpeg -nostdin -loglevel error -y -f rawvideo -pix_fmt bgr24 -s "${width}x$height" -r 25 \
    -i "$work/frames.raw" -vf vflip -c:v "$encoder" -b:v "$bitrate" -g "$gop" -qmax "$qmax" \
    -bt "$tolerance" -threads 1 -f asf "$work/ffmpeg.wmv"
  end=$(date +%s.%N)
  awk -v f="$frames" -v s="$start" -v e="$end" -v c="$fourcc" -v w="$width" -v h="$height" \
    'BEGIN { printf "ffmpeg:  %s %dx%d %d frames: %.1f fps (%.3f s, the whole command)\n", c, w, h, f, f / (e - s), e - s }'
  printf 'sizes:   library %s bytes, ffmpeg %s bytes\n' "$(stat -c %s "$work/lib.wmv")" \
    "$(stat -c %s "$work/ffmpeg.wmv")"
done
