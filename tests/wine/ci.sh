#!/usr/bin/env bash
# Runs the real tessra.dll under Wine's Windows Media runtime and checks what
# it does there, on files FFmpeg makes now.
#
#   bash tests/wine/ci.sh REPO [BUILD_DIR [win32|win64]]
#
# BUILD_DIR is the DLL's build directory (configured with the mingw
# toolchain of the architecture when it is not yet, built up to date either
# way; default REPO/build-wine-ARCH). win32 (the default) runs the 32-bit DLL
# under 32-bit Wine, win64 the 64-bit DLL under wine64 with the amd64
# GStreamer plugins. Everything the run makes goes to BUILD_DIR/wine: the
# host program, the media, a fresh Wine prefix and each scenario's output.
# Ends with "N passed, M failed" and a non-zero status when anything failed.
set -uo pipefail

repo=$(cd "${1:?usage: ci.sh REPO [BUILD_DIR [win32|win64]]}" && pwd)
arch=${3:-win32}
case "$arch" in
win32) cross=i686-w64-mingw32 wine=wine ;;
win64) cross=x86_64-w64-mingw32 wine=/usr/lib/wine/wine64 ;; # Debian's wine64 package
*) echo "usage: ci.sh REPO [BUILD_DIR [win32|win64]]"; exit 2 ;;
esac
build=${2:-$repo/build-wine-$arch}
mkdir -p "$build"
build=$(cd "$build" && pwd)
here=$repo/tests/wine
work=$build/wine
media=$work/media
out=$work/out

# PSNR (dB) from which a delivered frame counts as a given FFmpeg frame. The
# two decoders' colour conversions agree to about 44 dB; neighbouring frames
# of the test pattern are below 21 dB apart.
threshold=30

passed=0 failed=0
pass() { passed=$((passed + 1)); echo "PASS $*"; }
fail() { failed=$((failed + 1)); echo "FAIL $*"; }
# check DESCRIPTION COMMAND...: passes when the command succeeds.
check() {
  local what=$1
  shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit
}
# has FILE REGEX: the file holds a line matching the extended regex.
has() { grep -E -q -- "$2" "$1"; }
lacks() { ! has "$@"; }
# value FILE KEY N: field N of the first line starting with KEY.
value() { awk -v key="$2" -v n="$3" 'index($0, key " ") == 1 { print $n; exit }' "$1"; }
note() { echo "---- $*"; }

# ---- build -------------------------------------------------------------------
note "build"
# Configured once, brought up to date on every run.
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$repo" -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/$cross.cmake >/dev/null
fi
cmake --build "$build" -j"$(nproc)" >"$build/wine-build.log" 2>&1 || cat "$build/wine-build.log"
check "tessra.dll is built" test -f "$build/tessra.dll"
rm -rf "$work"
mkdir -p "$work/bin" "$out"
check "host program builds ($cross)" \
  $cross-gcc -std=c11 -O2 -Wall -Wextra -Werror -I"$repo/include" \
  -o "$work/bin/host.exe" "$here"/host/*.c -lole32 -loleaut32 -luuid
check "frame comparison builds" cc -O2 -Wall -Wextra -Werror -o "$work/bin/compare" "$here/compare.c" -lm
check "tessra.exe is built beside tessra.dll" test -f "$build/tessra.exe"
# Beside the host, as a Windows host ships it.
cp "$build/tessra.dll" "$build/tessra.exe" "$work/bin/" 2>/dev/null
[ "$failed" -eq 0 ] || finish

note "media"
check "FFmpeg makes the test files" bash "$here/make_media.sh" "$media"
# A file this library wrote on Linux, through libtessra.so and its FFmpeg
# runtime (REPO/build, brought up to date), for Wine's runtime to read.
check "libtessra.so on Linux writes written.wmv" \
  bash "$here/write_on_linux.sh" "$repo" "$repo/build" "$media"
[ "$failed" -eq 0 ] || finish

# ---- Wine ---------------------------------------------------------------------
note "wine prefix"
export WINEPREFIX=$work/prefix WINEARCH=$arch WINEDEBUG=-all
# A UTF-8 locale on the Unix side, so that the non-ASCII file name reaches
# the host in the same ANSI code page on every machine.
export LC_ALL=C.UTF-8
# The GStreamer (of the same architecture) behind Wine's reader keeps its plugin registry here.
export GST_REGISTRY_1_0=$work/gstreamer-registry.bin
# No Mono or Gecko installers, no desktop menu entries, no sound devices.
export WINEDLLOVERRIDES="mscoree=d;mshtml=d;winemenubuilder.exe=d;winealsa.drv=d;winepulse.drv=d"
wine_started=0
# The prefix's wineserver lingers a few seconds after the last program.
stop_wine() { [ "$wine_started" -eq 0 ] || timeout 60 wineserver -w 2>/dev/null; }
trap stop_wine EXIT
make_prefix() { timeout 180 "$wine" wineboot -i >"$work/wineboot.log" 2>&1; }
check "fresh $arch Wine prefix ($("$wine" --version 2>/dev/null))" make_prefix
wine_started=1
[ "$failed" -eq 0 ] || finish

# host NAME ARGS...: runs host.exe in the media directory; output goes to
# $out/NAME.txt, Wine's own chatter to $out/NAME.err, the status to
# $out/NAME.rc.
host() { run_in_media host.exe "$1" tessra.dll "${@:2}"; }
# tool NAME ARGS...: runs tessra.exe the same way.
tool() { run_in_media tessra.exe "$@"; }
run_in_media() {
  local program=$1 name=$2
  shift 2
  # Both write through the C runtime's text mode: CR LF line ends.
  (cd "$media" && timeout 120 "$wine" "$work/bin/$program" "$@" 2>"$out/$name.err" |
    tr -d '\r' >"$out/$name.txt")
  echo "${PIPESTATUS[0]}" >"$out/$name.rc"
}

note "loading"
host exports exports
check "tessra.dll loads on demand (LoadLibraryA)" has "$out/exports.txt" '^load ok$'
check "all 31 wm_ functions resolve (GetProcAddress)" has "$out/exports.txt" '^exports 31 of 31$'
grep '^export .* missing$' "$out/exports.txt" | sed 's/^/  /'

# ---- double arithmetic under a 64-bit x87 control word ---------------------------
# Programs built with MinGW run the x87 unit at 64-bit precision; the DLL's
# doubles must come out as IEEE doubles all the same. double_arithmetic.exe
# links the core's objects as compiled for the 32-bit DLL, sets that control
# word and calls the reading and writing arithmetic, at every 4-byte stack
# alignment. (A 64-bit DLL has no x87 arithmetic to check.)
if i686-w64-mingw32-objdump -f "$build/tessra.dll" 2>/dev/null | grep 'pei-i386' >/dev/null; then
  note "double arithmetic"
  arithmetic=$build/tests/wine/arithmetic/double_arithmetic.exe
  (cd "$work" && timeout 60 wine "$arithmetic" 2>"$out/arithmetic.err" | tr -d '\r' >"$out/arithmetic.txt")
  echo "${PIPESTATUS[0]}" >"$out/arithmetic.rc"
  check "the check runs with the x87 control word at 64-bit precision" has "$out/arithmetic.txt" '^precision 64$'
  # name | what IEEE double arithmetic gives
  while IFS='|' read -r name expected; do
    check "x87 at 64 bits, stack at any alignment: $expected" \
      awk -v name="$name" '$1 == "check" && $3 == name { n++; if ($4 != "ok") bad = 1 }
        END { exit !(n == 4 && !bad) }' "$out/arithmetic.txt"
  done <<'EOF'
stack-offset|the calls are made at each of the four stack offsets
video-seek|frame 30 at 1/30 s a frame starts at 10,000,000
audio-seek|sample frame 43 at 32,000 Hz starts at 13,437
video-measure-end-scan-start|53 frames at 24000/1001 fps: the end scan starts at 12,512,500
video-measure-count|53 frames at 24000/1001 fps: 53 counted
video-measure-duration|53 frames at 24000/1001 fps: the duration's double
video-measure-frame-duration|53 frames at 24000/1001 fps: the frame duration's double
video-measure-output|53 frames at 24000/1001 fps: the stream is usable
audio-measure-start|32,043 sample frames at 32,000 Hz: the end scan starts at 13,437
audio-measure-count|32,043 sample frames at 32,000 Hz: 2,341 counted from the scan
video-frame-time|frame 3 at 24000/1001 fps is stamped 1,251,250
avg-time-per-frame|AvgTimePerFrame at 50/3 fps is 600,000
format-score|11,600 against 12,000 bytes a second: bit-rate term 246, score 65,526
EOF
  grep ' wrong ' "$out/arithmetic.txt" | head -5 | sed 's/^/  /'
fi

# ---- the runtime asked directly ------------------------------------------------
note "runtime facts"
files="wmv2_wma2.wmv wmv1.wmv video_only.wmv tags.wmv written.wmv audio_only.wma not_asf.wav not_media.txt missing.wmv"
for file in $files; do
  host "rt_${file%.*}" runtime "$file"
done
rt=$out/rt_wmv2_wma2.txt
check "runtime: the reader opens ASF (GStreamer's ASF demuxer present)" has "$rt" '^rt open 0x00000000$'
check "runtime: decoded video is 24-bit RGB, bottom-up (positive height)" \
  has "$rt" '^rt output 0 video 320 240 24 compression 0x00000000 image 230400 subtype e436eb7d$'
for file in wmv2_wma2 wmv1 video_only tags audio_only not_asf; do
  rtf=$out/rt_$file.txt
  check "runtime: GetMaxOutputSampleSize is E_NOTIMPL on every output of $file" \
    awk '/max-sample-size/ { n++; if ($5 != "0x80004001") bad = 1 } END { exit !(n > 0 && !bad) }' "$rtf"
done
first_frame=$(head -1 "$media/wmv2_wma2.pts")
check "runtime: the first video frame of the WMV2+WMA file is stamped $first_frame s, not 0" \
  awk -v want="$first_frame" '/^rt video 0 / { found = ($4 + 0 == want + 0 && want > 0) } END { exit !found }' "$rt"
check "runtime: the media detector says 25 fps for a 30 fps file" \
  has "$out/rt_wmv1.txt" '^rt detector-stream 0 video rate 0x00000000 25\.000000 '
check "runtime: rows of 510 bytes arrive padded to 512 (sample of 512 x 130)" \
  has "$out/rt_wmv1.txt" '^rt video 0 [0-9.]+ [0-9.]+ 66560$'
check "runtime: WMCreateWriter works" has "$rt" '^rt create-writer 0x00000000$'
check "runtime: CreateEmptyProfile is E_NOTIMPL" has "$rt" '^rt create-empty-profile 0x80004001$'
check "runtime: the profile manager has no IWMCodecInfo (E_NOINTERFACE)" has "$rt" '^rt codec-info 0x80004002$'
check "runtime: none of the six text attributes is found (ASF_E_NOTFOUND)" \
  awk '/^rt attribute / { n++; if ($4 != "0xc00d07f0") bad = 1 } END { exit !(n == 6 && !bad) }' "$out/rt_tags.txt"
check "runtime: the reader opens a WAVE file too" has "$out/rt_not_asf.txt" '^rt open 0x00000000$'
check "runtime: a text file does not open" has "$out/rt_not_media.txt" '^rt open 0x8[0-9a-f]{7}$'

# ---- opening -------------------------------------------------------------------
note "opening"
# file | what wm_open gives on this runtime
while IFS='|' read -r file expected; do
  host "open_${file%.*}" open "$file"
  check "wm_open $file: $expected" has "$out/open_${file%.*}.txt" "^open $expected\$"
done <<'EOF'
wmv2_wma2.wmv|handle
wmv1.wmv|handle
video_only.wmv|handle
tags.wmv|handle
written.wmv|handle
audio_only.wma|error File not supported
not_asf.wav|error File not supported
not_media.txt|error Could not open file
missing.wmv|error Could not open file
EOF

# ---- video ---------------------------------------------------------------------
# judge_frames FILE KIND PREDICTION DUMP WIDTH HEIGHT BITS PACKED [INDEX...]
judge_frames() {
  local name=$1 kind=$2 prediction=$3 dump=$4 width=$5 height=$6 bits=$7 packed=$8
  shift 8
  "$work/bin/compare" "$media/$name.bgr24" "$dump" "$width" "$height" "$bits" "$@" \
    >"$out/${name}_$kind.compare"
  awk -v kind="$kind" -v packed="$packed" -v threshold="$threshold" -f "$here/judge.awk" \
    "$prediction" "$out/${name}_$kind.compare" >"$out/${name}_$kind.judged"
}

summary=()
for name in wmv2_wma2 wmv1 video_only tags written; do
  note "video $name"
  rtf=$out/rt_$name.txt
  opened=$out/open_$name.txt
  geometry=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 "$media/$name.wmv")
  width=${geometry%,*} height=${geometry#*,}
  frames=$(wc -l <"$media/$name.pts")
  rate=$(awk '/^rt detector-stream .* video / { print $7; exit }' "$rtf")
  stream_length=$(awk '/^rt detector-stream .* video / { print $10; exit }' "$rtf")
  duration=$(value "$rtf" "rt video 0" 5)
  bits=$(awk '/^rt output [0-9]+ video / { print $7; exit }' "$rtf")

  # The runtime's first sample times are the ones the model reads from FFmpeg.
  check "$name: the runtime stamps the first four frames as FFmpeg does" \
    awk -v pts="$media/$name.pts" 'BEGIN { for (i = 0; i < 4 && (getline t <pts) > 0; i++) want[i] = sprintf("%.3f", t) }
      /^rt video [0-3] / { if (sprintf("%.3f", $4) != want[$3]) bad = 1; n++ }
      END { exit !(n == 4 && !bad) }' "$rtf"

  count=$(awk -v rate="$rate" -v stream_length="$stream_length" -v duration="$duration" -v reads=0 \
    -f "$here/predict.awk" "$media/$name.pts" | awk '{ print $5 }')
  reads=$((count + 2))
  seeks="0 $((count / 2)) 3 $((count - 1)) 1 $((count / 3)) $((count / 3)) $((count + 5))"
  prediction=$out/$name.prediction
  awk -v rate="$rate" -v stream_length="$stream_length" -v duration="$duration" -v reads="$reads" \
    -v seeks="$seeks" -f "$here/predict.awk" "$media/$name.pts" >"$prediction"
  always=$(value "$prediction" measure 3)

  check "$name: wm_video_info gives ${width}x${height}, $bits bits, $count frames at $rate fps" \
    has "$opened" "^video $width $height $bits $count $rate\$"
  # The runtime refuses the maximum sample size, so no audio stream is used.
  check "$name: wm_audio_info reports no audio" has "$opened" '^audio 0 0 0 0 0 0 0 0$'

  host "frames_$name" frames "$name.wmv" "$out/$name.sequential.raw" "$reads"
  host "seeks_$name" seeks "$name.wmv" "$out/$name.seeks.raw" $seeks
  sequential=$out/frames_$name.txt seeked=$out/seeks_$name.txt
  check "$name: $reads sequential reads all return 1 and keep to the buffer" \
    awk -v n="$reads" '/^read / { r++; if ($3 != 1 || $5 != "guard-ok") bad = 1 } END { exit !(r == n && !bad) }' "$sequential"
  check "$name: a read into a null buffer returns 0" has "$sequential" '^read-null 0$'
  check "$name: every seek returns 1, every read after it 1" \
    awk '/^seek / { s++; if ($3 != 1) bad = 1 } /^seek-read / { r++; if ($3 != 1 || $5 != "guard-ok") bad = 1 }
      END { exit !(s == 8 && r == 8 && !bad) }' "$seeked"
  check "$name: wm_close returns 1" has "$sequential" '^close 1$'

  judge_frames "$name" sequential "$prediction" "$out/$name.sequential.raw" "$width" "$height" "$bits" 0
  # shellcheck disable=SC2086
  judge_frames "$name" seek "$prediction" "$out/$name.seeks.raw" "$width" "$height" "$bits" 0 $seeks
  for kind in sequential seek; do
    judged=$out/${name}_$kind.judged
    check "$name: every $kind frame is the one the rules predict on this runtime ($(tail -1 "$judged"))" \
      awk '/^tally / { exit !($13 == 0 && $15 > 0) }' "$judged"
    grep ' wrong$' "$judged" | head -5 | sed 's/^/  /'
    # Rows of 170 x 3 bytes arrive padded to 512: frames that match only
    # a copy of such rows taken back to back point at the row copy.
    awk -v t="$threshold" '$1 == "frame" && $12 == 0 && $8 < t && $16 >= t { n++ }
      END { if (n) print "  " n " frames match a copy of padded rows taken back to back" }' \
      "$out/${name}_$kind.compare"
  done

  # Always-seek: sequential reads can neither repeat nor skip a frame, so
  # any such delivery within the stream means a seek per read. A seek per
  # read also costs about what an explicit seek and read cost (timed over
  # the seeks to indices 1 .. count-1; measured here: a plain read takes
  # 0.02 to 0.15 of a seek and read, a read that seeks 0.9 to 1.2).
  by_content=$(awk -v c="$count" '$1 == "judged" && $4 < c && $6 ~ /^[0-9]+$/ && $6 != $4 { d = 1 } END { print d ? 1 : 0 }' \
    "$out/${name}_sequential.judged")
  read_ms=$(awk -v c="$count" '/^read / && $2 < c { s += $4; n++ } END { printf "%.3f", n ? s / n : 0 }' "$sequential")
  seek_ms=$(awk -v c="$count" '/^seek(-read)? / && $2 > 0 && $2 < c { s += $4; if ($1 == "seek") n++ }
    END { printf "%.3f", n ? s / n : 0 }' "$seeked")
  # The times are reported, never asserted: a loaded machine may stretch
  # either one. Which frame each read delivers, judged against the rules'
  # prediction above, is what shows the seek per read.
  if [ "$by_content" -eq 1 ]; then
    check "$name: sequential reads repeat or skip frames, as a seek per read does" test "$always" -eq 1
  fi
  summary+=("$name: opened handle; ${width}x${height} $bits bits; rate $rate; frames $count (FFmpeg: $frames); always-seek $always (repeats or skips seen: $by_content; read $read_ms ms, seek and read $seek_ms ms); sequential $(tail -1 "$out/${name}_sequential.judged" | cut -d' ' -f2-); seeks $(tail -1 "$out/${name}_seek.judged" | cut -d' ' -f2-)")
done

# ---- handles --------------------------------------------------------------------
note "handles"
host reopen reopen "tëst.wmv" "$out/reopen.raw"
check "two handles on one file, then a third after both closed: all open (non-ASCII name)" \
  test "$(grep -c '^open handle$' "$out/reopen.txt")" -eq 3
check "every read returns 1 and every close 1" \
  awk '/^reopen-read / { r++; if ($4 != 1 || $6 != "guard-ok") bad = 1 } /^reopen-close / { c++; if ($3 != 1) bad = 1 }
    END { exit !(r == 4 && c == 3 && !bad) }' "$out/reopen.txt"
check "wm_close(NULL) returns 1" has "$out/reopen.txt" '^close-null 1$'
"$work/bin/compare" "$media/tags.bgr24" "$out/reopen.raw" 160 120 24 0 0 1 0 >"$out/reopen.compare"
check "each handle reads its own frames: 0, 0, 1, then 0 again after the reopen" \
  awk -v t="$threshold" '$1 == "frame" { n++; if ($6 != $4 || $8 < t) bad = 1 } END { exit !(n == 4 && !bad) }' \
  "$out/reopen.compare"

# ---- attributes ----------------------------------------------------------------
note "attributes"
host attributes attributes tags.wmv
for attribute in title author copyright description genre year; do
  check "wm_get_$attribute on tags.wmv: 0 with an empty text (the runtime finds no text attributes)" \
    has "$out/attributes.txt" "^attribute $attribute 0 terminated \$"
done

# ---- audio ---------------------------------------------------------------------
note "audio"
host audio audio wmv2_wma2.wmv "$out/audio.raw" 3 1024 2048
check "wm_audio_read on the WMV2+WMA file: 0 every time, buffer untouched (the audio stream was refused)" \
  awk '/^audio-read / { n++; if ($3 != 0 || $4 != "guard-ok" || $5 != "untouched") bad = 1 } END { exit !(n == 3 && !bad) }' \
  "$out/audio.txt"
check "wm_audio_read of 0 frames returns 0" has "$out/audio.txt" '^audio-read-zero 0$'

# ---- writing and the catalogue --------------------------------------------------
note "writing"
# name | arguments of the create scenario | first line expected
while IFS='|' read -r name arguments expected; do
  # shellcheck disable=SC2086
  host "create_$name" create $arguments
  check "wm_create $name: $expected" has "$out/create_$name.txt" "^create $expected\$"
  check "wm_create $name leaves no file" lacks "$out/create_$name.txt" '^file-size'
done <<'EOF'
video_and_audio|made.wmv WMV2 320 240 24 25 0 353 44100 2 16 0 5|error Could not create empty profile
audio_only|made.wma WMV2 0 0 0 0 0 353 44100 2 16 128000 5|error Could not create empty profile
no_name|- WMV2 320 240 24 25 0 0 0 0 0 0 0|error Invalid output filename
EOF
host codecs codecs
for line in 'video-codecs 0' 'video-codecs-again 0' 'audio-codecs 0' 'audio-codecs-again 0'; do
  check "codec catalogue: $line (no IWMCodecInfo)" has "$out/codecs.txt" "^$line\$"
done
host encoder encoder
check "wm_encoder_installed: 0 (no empty profile)" has "$out/encoder.txt" '^encoder 0$'
check "wm_encoder_installed leaves no wm_*.tmp behind" has "$out/encoder.txt" '^encoder-files 0 0$'
check "wm_encoder_installed again: 0" has "$out/encoder.txt" '^encoder-again 0$'

# ---- the tessra command ---------------------------------------------------------
note "tessra.exe"
tool tool_info info tags.wmv missing.wmv
check "tessra.exe info tags.wmv: geometry, bits, rate, frame count and length" \
  has "$out/tool_info.txt" '^  video        160x120, 24 bits per pixel, 25 fps, 25 frames, 0:01\.000$'
check "tessra.exe info tags.wmv: no audio, as wm_audio_info reports on this runtime" \
  has "$out/tool_info.txt" '^  audio        none$'
check "tessra.exe info missing.wmv: exit 1, the file named with what is wrong" \
  eval '[ "$(cat "$out/tool_info.rc")" -eq 1 ] && has "$out/tool_info.err" "^tessra info: missing\.wmv: No such file or directory"'
# Frames through the Imaging Component's PNG encoder, decoded by FFmpeg
# and set beside FFmpeg's own frames.
tool tool_frames frames video_only.wmv tool_frames --count 3
ffmpeg -v error -i "$media/tool_frames/%06d.png" -f rawvideo -pix_fmt bgr24 "$out/tool_frames.raw" 2>/dev/null
"$work/bin/compare" "$media/video_only.bgr24" "$out/tool_frames.raw" 256 144 24 >"$out/tool_frames.compare"
check "tessra.exe frames: three PNG files, each FFmpeg's frame of its index" \
  awk -v t="$threshold" '$1 == "frame" { n++; if ($6 != $4 || $8 < t) bad = 1 } END { exit !(n == 3 && !bad) }' \
  "$out/tool_frames.compare"
tool tool_sheet sheet video_only.wmv tool_sheet.png --cols 3 --rows 2
check "tessra.exe sheet: 3 x 2 frames in a PNG that FFmpeg decodes" \
  eval 'has "$out/tool_sheet.txt" "^6 frames in 3x2 written to tool_sheet\.png$" &&
    [ "$(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "$media/tool_sheet.png")" = png ]'

# ---- every scenario ended normally ----------------------------------------------
note "scenarios"
crashed=$(for rc in "$out"/*.rc; do [ "$(cat "$rc")" -le 1 ] || basename "$rc" .rc; done)
check "every host run ended on its own (no crash, no missing export, no timeout)${crashed:+: $crashed}" test -z "$crashed"

note "summary"
printf '%s\n' "${summary[@]}"
finish
