"""The bench files, made with the ffmpeg command into the scratch folder,
and FFmpeg's own decode of them (frame hashes, sample counts). Everything
is kept under a name that holds its settings, so a later run reuses it;
each is written under a temporary name first, so an interrupted run leaves
nothing half made."""

import os
import subprocess
import sys

FFMPEG = ["ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin"]

WIDTH, HEIGHT = 640, 360
RATE = "30000/1001"
RATE_VALUE = 30000 / 1001
VIDEO_KBPS = 1000
AUDIO_RATE, AUDIO_CHANNELS, AUDIO_KBPS = 44100, 2, 128
HD_WIDTH, HD_HEIGHT, HD_KBPS = 1280, 720, 3000

# A moving test picture and a different tone on each channel.
PICTURE = "testsrc2=size=%dx%d:rate=%s"
TONE = "aevalsrc=0.4*sin(440*2*PI*t)|0.4*sin(660*2*PI*t):s=%d" % AUDIO_RATE


def log(text):
    print("bench: " + text, file=sys.stderr, flush=True)


def _make(path, command_for):
    """Runs the ffmpeg command command_for(temporary path) unless path
    exists already."""
    return _produce(path, lambda out: subprocess.run(command_for(out), check=True))


def _produce(path, produce):
    if os.path.exists(path):
        return path
    log("making " + os.path.basename(path))
    temporary = path + ".part" + os.path.splitext(path)[1]
    produce(temporary)
    os.replace(temporary, path)
    return path


def _decode_into(decode, consumer, out):
    """Pipes the ffmpeg command decode into the consumer command, whose
    output goes to the file out; fails when either fails."""
    with open(out, "wb") as sink:
        producer = subprocess.Popen(decode, stdout=subprocess.PIPE)
        taker = subprocess.run(consumer, stdin=producer.stdout, stdout=sink)
        producer.stdout.close()
        if producer.wait() != 0 or taker.returncode != 0:
            raise RuntimeError("decoding failed: " + " ".join(decode))


def duration_name(seconds):
    if seconds % 60 == 0:
        return "%dmin" % (seconds // 60)
    return "%ds" % seconds


class Files:
    """The files of one run: 640x360 WMV2 + WMA v2 at three lengths, a
    1280x720 WMV1 file without audio, and WMV2 files of other shapes."""

    def __init__(self, folder, long_seconds):
        self.folder = folder
        os.makedirs(folder, exist_ok=True)
        self.lengths = [10] + list(long_seconds)  # 10 s, "10 min", "60 min"
        self.sizes = {}  # path -> (width, height), for the files made or found

    def av(self, seconds):
        path = os.path.join(self.folder, "wmv2_wmav2_%s.wmv" % duration_name(seconds))
        self.sizes[path] = (WIDTH, HEIGHT)
        return _make(
            path,
            lambda out: FFMPEG
            + ["-f", "lavfi", "-i", PICTURE % (WIDTH, HEIGHT, RATE), "-f", "lavfi", "-i", TONE]
            + ["-t", str(seconds), "-c:v", "wmv2", "-b:v", "%dk" % VIDEO_KBPS]
            + ["-c:a", "wmav2", "-b:a", "%dk" % AUDIO_KBPS, "-ac", str(AUDIO_CHANNELS)]
            + ["-f", "asf", "-y", out],
        )

    def hd(self):
        path = os.path.join(self.folder, "wmv1_720p_30s.wmv")
        self.sizes[path] = (HD_WIDTH, HD_HEIGHT)
        return _make(
            path,
            lambda out: FFMPEG
            + ["-f", "lavfi", "-i", PICTURE % (HD_WIDTH, HD_HEIGHT, RATE), "-t", "30"]
            + ["-c:v", "wmv1", "-b:v", "%dk" % HD_KBPS, "-an", "-f", "asf", "-y", out],
        )

    def shape(self, width, height, seconds):
        """WMV2 without audio at width x height. The test picture comes in
        even sizes only, so an odd size is cut from the next even one, in
        4:4:4 so that the cut keeps every chroma sample."""
        path = os.path.join(self.folder, "wmv2_%dx%d_%s.wmv" % (width, height,
                                                              duration_name(seconds)))
        self.sizes[path] = (width, height)
        even = PICTURE % (width + width % 2, height + height % 2, RATE)
        picture = "%s,format=yuv444p,crop=%d:%d:0:0" % (even, width, height)
        kbps = VIDEO_KBPS * width * height // (WIDTH * HEIGHT)
        return _make(
            path,
            lambda out: FFMPEG
            + ["-f", "lavfi", "-i", picture, "-t", str(seconds)]
            + ["-c:v", "wmv2", "-b:v", "%dk" % kbps, "-an", "-f", "asf", "-y", out],
        )

    def raw_video(self):
        """Raw BGR24 frames, the writing figure's input: the 10-second file
        decoded."""
        path = os.path.join(self.folder, "input_%dx%d.bgr24" % (WIDTH, HEIGHT))
        source = self.av(10)
        return _make(
            path,
            lambda out: FFMPEG
            + ["-i", source, "-map", "0:v", "-fps_mode", "passthrough"]
            + ["-f", "rawvideo", "-pix_fmt", "bgr24", "-y", out],
        )

    def raw_audio(self, seconds):
        path = os.path.join(self.folder, "input_%s.s16le" % duration_name(seconds))
        return _make(
            path,
            lambda out: FFMPEG
            + ["-f", "lavfi", "-i", TONE, "-t", str(seconds)]
            + ["-f", "s16le", "-ac", str(AUDIO_CHANNELS), "-y", out],
        )

    def reference_hashes(self, path, pixel_format, hash_frames):
        """FFmpeg's sequential decode of every frame, one hash per index."""
        width, height = self.sizes[path]
        frame_bytes = width * height * 3 if pixel_format == "bgr24" else width * height * 3 // 2
        hashes = "%s.%s.hashes" % (path, pixel_format)

        decode = FFMPEG + ["-i", path, "-map", "0:v", "-fps_mode", "passthrough"]
        decode += ["-f", "rawvideo", "-pix_fmt", pixel_format, "-"]
        _produce(hashes, lambda out: _decode_into(decode, [hash_frames, str(frame_bytes)], out))
        with open(hashes) as f:
            return [line.strip() for line in f if line.strip()]

    def reference_sample_frames(self, path):
        """The sample frames FFmpeg decodes from the file's audio, kept."""
        counted = path + ".s16le.count"
        _produce(counted, lambda out: _count_sample_frames(path, out))
        with open(counted) as f:
            return int(f.read().strip())


    def reference_sound(self, path, channels, rate, hash_frames):
        """FFmpeg's decode of the file's audio on a reader's clock (whose
        origin is the first video packet), as (stream hash, sample frames),
        kept."""
        hashed = "%s.%dch.clock.sound" % (path, channels)
        decode = FFMPEG + ["-i", path, "-map", "0:a", "-f", "s16le", "-ac", str(channels), "-"]
        offset = audio_clock_offset(path, rate)
        _produce(hashed, lambda out: _decode_into(
            decode, [hash_frames, "--sound", str(2 * channels), str(offset)], out))
        with open(hashed) as f:
            value, frames = f.read().split()
        return value, int(frames)


def _first_time(path, stream, entries):
    """The first of ffprobe's values for the stream (a few packets read),
    as a list of fields."""
    probe = ["ffprobe", "-v", "error", "-select_streams", stream, "-read_intervals", "%+#8"]
    probe += entries + ["-of", "csv=p=0", path]
    lines = subprocess.run(probe, capture_output=True, text=True, check=True).stdout.split()
    return lines[0].split(",") if lines else None


def audio_clock_offset(path, rate):
    """Where FFmpeg's first decoded sample frame lies on a reader's clock:
    round((first audio frame's time - first video packet's time) x rate),
    halves away from zero, on the microseconds ffprobe prints; 0 without
    video."""
    video = _first_time(path, "v:0", ["-show_packets", "-show_entries", "packet=pts_time"])
    audio = _first_time(path, "a:0", ["-show_frames", "-show_entries",
                                      "frame=pts_time,pkt_dts_time"])
    if not video or not audio or video[0] in ("", "N/A"):
        return 0
    audio_time = audio[0] if audio[0] not in ("", "N/A") else audio[-1]
    difference = round(float(audio_time) * 1e6) - round(float(video[0]) * 1e6)
    scaled = difference * rate
    whole = abs(scaled) // 1000000
    if 2 * (abs(scaled) % 1000000) >= 1000000:
        whole += 1
    return whole if scaled >= 0 else -whole


def _count_sample_frames(path, out):
    with open(out, "w") as f:
        f.write("%d\n" % decoded_sample_frames(path))


def decoded_sample_frames(path):
    """The sample frames FFmpeg decodes from a file's audio, as stereo."""
    decode = FFMPEG + ["-i", path, "-map", "0:a", "-f", "s16le", "-ac", str(AUDIO_CHANNELS), "-"]
    producer = subprocess.Popen(decode, stdout=subprocess.PIPE)
    total = 0
    while True:
        chunk = producer.stdout.read(1 << 20)
        if not chunk:
            break
        total += len(chunk)
    producer.stdout.close()
    if producer.wait() != 0:
        raise RuntimeError("decoding failed: " + " ".join(decode))
    return total // (2 * AUDIO_CHANNELS)


def decoded_video_frames(path):
    """The frames FFmpeg decodes from a file's video."""
    probe = ["ffprobe", "-v", "error", "-select_streams", "v", "-count_frames"]
    probe += ["-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", path]
    return int(subprocess.run(probe, capture_output=True, text=True, check=True).stdout.strip())
