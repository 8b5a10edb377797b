#!/usr/bin/env bash
# Makes the test files with FFmpeg, FFmpeg's own decode of each video to
# top-down bgr24 frames (NAME.bgr24) and the decoded frames' times in seconds
# (NAME.pts, one a line), in the directory given.
#   make_media.sh DIR
set -euo pipefail
dir=$1
mkdir -p "$dir"
cd "$dir"

ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }
pattern() { echo "testsrc2=size=$1:rate=$2:duration=$3"; }
tone() { echo "sine=frequency=440:sample_rate=$1:duration=$2"; }

# WMV2 video with WMA v2 audio: the audio encoder's priming delays the first
# video frame by about 46 ms.
ff -f lavfi -i "$(pattern 320x240 25 4)" -f lavfi -i "$(tone 44100 4)" \
  -c:v wmv2 -b:v 2M -c:a wmav2 -ac 2 -b:a 128k wmv2_wma2.wmv

# WMV1 video, rows of 170 x 3 = 510 bytes (not a multiple of 4), 30 fps.
ff -f lavfi -i "$(pattern 170x130 30 3)" -c:v wmv1 -b:v 1M wmv1.wmv

# WMV2 video only at 25 fps, long enough for the end scan to start after a
# seek.
ff -f lavfi -i "$(pattern 256x144 25 4)" -c:v wmv2 -b:v 1M video_only.wmv

# WMA v2 audio only.
ff -f lavfi -i "$(tone 44100 3)" -c:a wmav2 -ac 2 -b:a 128k audio_only.wma

# One second of video with the six text attributes; the comment is longer
# than the 255 bytes a caller's buffer takes.
long_comment=$(printf 'comment %.0s0123456789' $(seq 1 30))
ff -f lavfi -i "$(pattern 160x120 25 1)" -c:v wmv2 -b:v 500k \
  -metadata title="Wine title" -metadata author="Wine author" \
  -metadata copyright="(c) 2024 tessra" -metadata comment="$long_comment" \
  -metadata genre="Test pattern" -metadata year="2024" tags.wmv

# The same file under a name outside ASCII but within the ANSI code page.
cp tags.wmv "tëst.wmv"

# Not ASF at all: a WAVE file and a text file.
ff -f lavfi -i "$(tone 22050 1)" -c:a pcm_s16le not_asf.wav
echo "this is not a media file" >not_media.txt

for video in wmv2_wma2 wmv1 video_only tags; do
  ff -i "$video".wmv -map 0:v:0 -fps_mode passthrough -f rawvideo -pix_fmt bgr24 "$video".bgr24
  ffprobe -v error -select_streams v:0 -show_entries frame=pts_time -of csv=p=0 "$video".wmv >"$video".pts
done
