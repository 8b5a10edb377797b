#!/usr/bin/env bash
# Makes the seed files of the file fuzzer: small ASF files (a few KB
# each) from two muxers, FFmpeg's and GStreamer's asfmux (with its libav
# encoders). The files are committed; this script is how they were made:
#   bash fuzz/corpus/make_files.sh fuzz/corpus/files
set -euo pipefail
out=${1:?usage: make_files.sh OUTPUT_DIR}
mkdir -p "$out"

ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }
video() { echo "-f lavfi -i testsrc=size=$1:rate=$2:duration=$3"; }
tone() { echo "-f lavfi -i sine=frequency=440:sample_rate=$1:duration=$2"; }

# FFmpeg's muxer.
ff $(video 32x24 10 0.5) -c:v wmv2 -b:v 20k "$out/ffmpeg_wmv2.wmv"
ff $(video 16x16 10 0.4) -c:v wmv1 -b:v 20k "$out/ffmpeg_wmv1.wmv"
ff $(video 24x16 8 0.5) $(tone 8000 0.5) -c:v wmv2 -b:v 20k -c:a wmav2 -b:a 24k \
  "$out/ffmpeg_wmv2_wmav2.wmv"
ff $(video 18x14 10 0.3) $(tone 11025 0.3) -c:v wmv1 -b:v 20k -c:a wmav1 -b:a 24k \
  "$out/ffmpeg_wmv1_wmav1.wmv"
ff $(tone 8000 0.5) -c:a wmav2 -b:a 24k "$out/ffmpeg_wmav2.wma"
ff $(video 16x16 10 0.5) -c:v wmv2 -b:v 20k -metadata title="Seed title" \
  -metadata author="Seed author" -metadata copyright="(c) seed" -metadata comment="A seed" \
  -metadata genre="Test" -metadata year=2024 "$out/ffmpeg_tags.wmv"
# The video clock starting after the end of the audio.
ff $(tone 8000 0.4) -itsoffset 2 $(video 16x16 10 0.3) -map 0:a -map 1:v -vsync passthrough \
  -c:v wmv2 -b:v 20k -c:a wmav2 -b:a 24k "$out/ffmpeg_wmv2_wmav2_video_after_audio.wmv"
ff $(video 16x16 10 0.3) $(tone 8000 0.3) -c:v msmpeg4 -b:v 20k -c:a wmav2 -b:a 24k \
  "$out/ffmpeg_msmpeg4_wmav2.asf"

# GStreamer's muxer, which stamps the video of a file with audio about
# 1000 hours after the audio.
gst() { gst-launch-1.0 -q "$@" >/dev/null; }
vsrc() { echo "videotestsrc num-buffers=$1 ! video/x-raw,width=$2,height=$3,framerate=10/1 ! videoconvert"; }
asrc() { echo "audiotestsrc num-buffers=$1 samplesperbuffer=800 ! audio/x-raw,rate=8000,channels=1 ! audioconvert"; }
gst $(vsrc 5 32 24) ! avenc_wmv2 bitrate=20000 ! asfmux ! filesink location="$out/gst_wmv2.wmv"
gst $(vsrc 4 16 16) ! avenc_wmv1 bitrate=20000 ! asfmux ! filesink location="$out/gst_wmv1.wmv"
gst asfmux name=mux ! filesink location="$out/gst_wmv2_wmav2.wmv" \
  $(vsrc 5 24 16) ! avenc_wmv2 bitrate=20000 ! mux. \
  $(asrc 5) ! avenc_wmav2 bitrate=24000 ! mux.
gst asfmux name=mux ! filesink location="$out/gst_wmv2_wmav2_video_after_audio.wmv" \
  videotestsrc num-buffers=10 ! video/x-raw,width=32,height=24,framerate=10/1 ! videoconvert \
  ! avenc_wmv2 bitrate=20000 ! mux. audiotestsrc num-buffers=10 ! audioconvert ! avenc_wmav2 ! mux.
gst $(asrc 5) ! avenc_wmav1 bitrate=24000 ! asfmux ! filesink location="$out/gst_wmav1.wma"
ls -l "$out"
