"""Writing: what goes in comes back, rows and colours the right way round."""

import numpy as np
import pytest

import tessra
from conftest import ffmpeg_frames, ffmpeg_sound


def picture(index, height=48, width=64):
    """Red top half, blue bottom half, a green square moving left to right."""
    frame = np.zeros((height, width, 3), np.uint8)
    frame[:height // 2, :, 0] = 220
    frame[height // 2:, :, 2] = 220
    x = (index * 2) % (width - 16)
    frame[16:32, x:x + 16] = (0, 230, 0)
    return frame


def test_round_trip(tmp_path):
    path = str(tmp_path / "made.wmv")
    rate = 22050
    t = np.arange(rate * 4) / rate
    tone = np.stack([0.5 * np.sin(2 * np.pi * 440 * t), 0.25 * np.sin(2 * np.pi * 660 * t)], 1)
    with tessra.Writer(path, width=64, height=48, fps=25, sample_rate=rate, channels=2,
                       video_bitrate=800_000, title="Made in Python", year="2027") as writer:
        for index in range(100):
            writer.write_video(picture(index))
        writer.write_audio(tone[:rate])                                   # floats
        writer.write_audio((tone[rate:] * 32767).astype(np.int16))        # int16
    assert (writer.frames_written, writer.sample_frames_written) == (100, 4 * rate)
    written = writer.written
    assert (written.width, written.height, written.fps, written.frames) == (64, 48, 25, 100)
    assert (written.sample_rate, written.channels, written.video_codec) == (rate, 2, "WMV2")
    assert written.audio_codec == 0x0161 and written.audio_bitrate > 0
    assert written.tags["title"] == "Made in Python" and written.tags["year"] == "2027"
    assert written.sample_frames >= 4 * rate

    reference = ffmpeg_frames(path)
    with tessra.open(path) as media:
        frames = media.video[:]
        assert np.array_equal(frames, reference)
        # Lossy, but the top is red, the bottom blue, the square where it was.
        for index in (0, 37, 99):
            frame = frames[index].astype(int)
            assert np.abs(frame - picture(index)).mean() < 12, index
        sound = media.audio[:]
    assert np.array_equal(sound, ffmpeg_sound(path, 2, rate)[:len(sound)])
    loud = sound[rate:3 * rate].astype(float) / 32768
    assert 0.3 < np.abs(loud[:, 0]).max() < 0.6 and 0.15 < np.abs(loud[:, 1]).max() < 0.35


def test_bgr_frames_and_audio_only_files(tmp_path):
    path = str(tmp_path / "bgr.wmv")
    with tessra.Writer(path, width=32, height=32, fps=10, format="bgr",
                       video_codec="wmv1") as writer:
        for index in range(20):
            writer.write_video(picture(index, 32, 32)[..., ::-1])
    assert writer.written.video_codec == "WMV1" and writer.written.sample_rate == 0
    with tessra.VideoReader(path) as video:
        assert np.abs(video[5].astype(int) - picture(5, 32, 32)).mean() < 15

    path = str(tmp_path / "mono.wma")
    with tessra.Writer(path, sample_rate=16000, channels=1, audio_codec=0x0160) as writer:
        writer.write_audio(np.zeros(16000, np.int16))
    assert (writer.written.channels, writer.written.audio_codec) == (1, 0x0160)
    assert writer.written.frames == 0


@pytest.mark.parametrize("frame", [
    np.zeros((48, 64, 3), np.float32),
    np.zeros((64, 48, 3), np.uint8),
    np.zeros((48, 64), np.uint8),
    [[0] * 3] * 64,
])
def test_wrong_frames_are_refused(tmp_path, frame):
    with tessra.Writer(str(tmp_path / "bad.wmv"), width=64, height=48, sample_rate=8000,
                       channels=1) as writer:
        with pytest.raises(ValueError):
            writer.write_video(frame)
        for samples in (np.zeros((10, 2), np.int16), np.zeros(10, np.int32), [0, 0]):
            with pytest.raises(ValueError):
                writer.write_audio(samples)
        writer.write_video(picture(0))
    assert writer.written.frames == 1
