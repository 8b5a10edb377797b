"""Fixtures: files made at test time with the ffmpeg command (cached for
the session), FFmpeg's own decode of them, and the project's Windows files.

The package is imported from this source tree; libtessra.so comes from
TESSRA_LIBRARY (ctest sets it to the build's library)."""

import os
import subprocess
import sys

import numpy as np
import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.dirname(HERE))
WINDOWS = os.path.join(ROOT, "tests", "media", "windows")

import tessra  # noqa: E402,F401  (fails early when the library is not found)

FFMPEG = ["ffmpeg", "-nostdin", "-v", "error", "-y"]
PICTURE = "testsrc2=size={w}x{h}:rate={rate}"
# A chirp per channel: every stretch of sound differs from every other.
CHIRP = "aevalsrc=0.4*sin(2*PI*(200+40*t)*t)|0.3*sin(2*PI*(900-3*t)*t):s={rate}"
CHIRP_MONO = "aevalsrc=0.4*sin(2*PI*(200+40*t)*t):s={rate}"


def run(command, **options):
    return subprocess.run(command, check=True, stdout=subprocess.PIPE, **options).stdout


def make(path, seconds, video=None, audio=None, tags=()):
    """video: (codec, width, height, rate, gop); audio: (codec, rate, channels)."""
    command = list(FFMPEG)
    if video:
        command += ["-f", "lavfi", "-i", PICTURE.format(w=video[1], h=video[2], rate=video[3])]
    if audio:
        chirp = CHIRP if audio[2] == 2 else CHIRP_MONO
        command += ["-f", "lavfi", "-i", chirp.format(rate=audio[1])]
    command += ["-t", str(seconds)]
    if video:
        command += ["-c:v", video[0], "-g", str(video[4]), "-b:v", "200k"]
    if audio:
        command += ["-c:a", audio[0], "-b:a", "%dk" % (24 * audio[2])]
    for key, value in tags:
        command += ["-metadata", f"{key}={value}"]
    run(command + ["-f", "asf", path])
    return path


def ffmpeg_frames(path):
    """Every picture of the first video stream as FFmpeg decodes it, in RGB.
    It is converted to BGR24, the library's own pixel format, and its bytes
    turned: FFmpeg's RGB24 conversion rounds some pictures differently."""
    size = run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                "stream=width,height", "-of", "csv=p=0", path], text=True)
    width, height = (int(x) for x in size.split()[0].split(","))
    raw = run(FFMPEG + ["-i", path, "-map", "0:v:0", "-fps_mode", "passthrough",
                        "-f", "rawvideo", "-pix_fmt", "bgr24", "-"])
    return np.frombuffer(raw, np.uint8).reshape(-1, height, width, 3)[..., ::-1]


def _first_time(path, stream, entries):
    out = run(["ffprobe", "-v", "error", "-select_streams", stream, "-show_entries", entries,
               "-read_intervals", "%+3", "-of", "csv=p=0", path], text=True).split()
    times = [float(x) for line in out for x in line.split(",")[:1] if x != "N/A"]
    return times[0] if times else None


def ffmpeg_sound(path, channels, rate):
    """The first audio stream as FFmpeg decodes it, placed on the reader's
    clock, which starts at the first video frame: a positive offset is
    silence the reader delivers first."""
    raw = run(FFMPEG + ["-i", path, "-map", "0:a:0", "-f", "s16le", "-ac", str(channels), "-"])
    pcm = np.frombuffer(raw, np.int16).reshape(-1, channels)
    video = _first_time(path, "v:0", "packet=pts_time")
    if video is None:
        return pcm
    audio = _first_time(path, "a:0", "frame=pts_time")
    if audio is None:  # a first frame without a time of its own takes its packet's
        audio = _first_time(path, "a:0", "packet=pts_time")
    offset = (audio - video) * rate
    offset = int(np.floor(abs(offset) + 0.5)) * (1 if offset >= 0 else -1)
    if offset >= 0:
        return np.concatenate([np.zeros((offset, channels), np.int16), pcm])
    return pcm[-offset:]


class Made:
    def __init__(self, path):
        self.path = path
        self._frames = None

    @property
    def frames(self):
        if self._frames is None:
            self._frames = ffmpeg_frames(self.path)
        return self._frames


@pytest.fixture(scope="session")
def folder(tmp_path_factory):
    return tmp_path_factory.mktemp("media")


@pytest.fixture(scope="session")
def minutes(folder):
    """Two minutes of WMV2 at 30000/1001 with stereo WMA v2 and tags."""
    return Made(make(str(folder / "minutes.wmv"), 120, ("wmv2", 64, 48, "30000/1001", 60),
                     ("wmav2", 22050, 2), tags=(("title", "Tïtle ümlaut"),
                                                ("author", "Ada Lovelace"))))


@pytest.fixture(scope="session")
def hour(folder):
    """An hour of 32x32 WMV1 at 5 fps with mono WMA v2 at 8 kHz."""
    return Made(make(str(folder / "hour.wmv"), 3600, ("wmv1", 32, 32, "5", 50),
                     ("wmav2", 8000, 1)))


@pytest.fixture(scope="session")
def clip(folder):
    """Half a minute of WMV2 with stereo WMA v2, the sound starting after the
    first video frame on the reader's clock."""
    return make(str(folder / "clip.wmv"), 30, ("wmv2", 64, 48, "25", 25), ("wmav2", 22050, 2))


@pytest.fixture(scope="session")
def sound(folder):
    """Audio only: WMA v1, 44.1 kHz stereo, 20 s."""
    return make(str(folder / "sound.wma"), 20, audio=("wmav1", 44100, 2))


def windows(name):
    return os.path.join(WINDOWS, name)
