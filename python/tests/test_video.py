"""Frames by index are FFmpeg's decode of that frame, however reached."""

from fractions import Fraction

import numpy as np
import pytest

import tessra
from conftest import ffmpeg_frames, windows

rng = np.random.default_rng(26)


def test_random_frames_of_two_minutes_are_ffmpegs(minutes):
    with tessra.VideoReader(minutes.path) as video:
        assert len(video) == len(minutes.frames) == 3596
        assert video.shape == (3596, 48, 64, 3)
        for index in rng.integers(0, len(video), 60):
            assert np.array_equal(video[int(index)], minutes.frames[index]), index


def test_random_frames_of_an_hour_and_its_last_are_ffmpegs(hour):
    with tessra.VideoReader(hour.path) as video:
        assert len(video) == len(hour.frames) == 18000
        indices = list(rng.integers(0, len(video), 40)) + [len(video) - 1, 0]
        for index in indices:
            assert np.array_equal(video[int(index)], hour.frames[index]), index


def test_every_frame_in_order_is_ffmpegs(minutes):
    frames = minutes.frames
    with tessra.VideoReader(minutes.path) as video:
        count = 0
        for index, frame in enumerate(video):
            assert np.array_equal(frame, frames[index]), index
            count += 1
        assert count == len(frames)
        for fmt in ("rgb", "bgr"):  # stopping early leaves the reader as it was
            with tessra.VideoReader(minutes.path, format=fmt) as early:
                for index, frame in enumerate(early):
                    if index == 40:
                        break
                assert np.array_equal(early[7], frames[7][..., ::1 if fmt == "rgb" else -1])


@pytest.mark.parametrize("name", ["sage__example.wmv", "audioscan__wmv92.wmv"])
def test_windows_files_with_a_picture_per_frame_are_ffmpegs(name):
    path = windows(name)
    frames = ffmpeg_frames(path)
    with tessra.VideoReader(path) as video:
        assert len(video) == len(frames)
        for index in [len(video) - 1] + list(range(len(video))):
            assert np.array_equal(video[index], frames[index]), index


def test_windows_file_with_skipped_frames_random_access_is_the_sequential_frame():
    # Frames without a picture of their own repeat the one before; which
    # picture a frame shows is the C tests' business; here: reached by a
    # jump, in a batch or in order, frame n is the same frame.
    with tessra.VideoReader(windows("mimetype__asf.asf")) as video:
        sequential = np.stack(list(video))
        indices = rng.integers(0, len(video), 40)
        for index in indices:
            assert np.array_equal(video[int(index)], sequential[index]), index
        assert np.array_equal(video.get_batch(indices), sequential[indices])


def test_batches_slices_and_negative_indices_equal_single_reads(minutes):
    frames = minutes.frames
    with tessra.VideoReader(minutes.path) as video:
        indices = [3000, 5, 5, 2999, -1, 0, 1801, 17]
        batch = video.get_batch(indices)
        assert batch.shape == (8, 48, 64, 3) and batch.dtype == np.uint8
        assert np.array_equal(batch, frames[indices])
        assert np.array_equal(video[-2], frames[-2])
        assert np.array_equal(video[100:110:3], frames[100:110:3])
        assert np.array_equal(video[-3:], frames[-3:])
        assert video[10:10].shape == (0, 48, 64, 3)
        assert np.array_equal(video[np.int64(7)], frames[7])


def test_bgr_gives_the_librarys_bytes_and_out_is_reused(minutes):
    frames = minutes.frames
    with tessra.VideoReader(minutes.path, format="bgr") as bgr, \
            tessra.VideoReader(minutes.path) as rgb:
        assert np.array_equal(bgr[1234], frames[1234][..., ::-1])
        out = np.empty((48, 64, 3), np.uint8)
        for index in (40, 2000, 41):
            assert rgb.read(index, out=out) is out
            assert np.array_equal(out, frames[index])
        batch = np.zeros((3, 48, 64, 3), np.uint8)
        assert bgr.get_batch([9, 8, 7], out=batch) is batch
        assert np.array_equal(batch, frames[[9, 8, 7]][..., ::-1])
        # Frames are the caller's: changing one changes no later read.
        first = rgb[0]
        first[:] = 0
        assert np.array_equal(rgb[0], frames[0])


def test_rate_times_and_indices(minutes, hour):
    with tessra.VideoReader(minutes.path) as video:
        assert video.fps == Fraction(30000, 1001) and isinstance(video.fps, Fraction)
        assert video.duration == pytest.approx(3596 * 1001 / 30000)
        assert video.frame_time(30) == pytest.approx(1.001)
        for index in (0, 1, 29, 30, 1799, 3595):
            assert video.index_at(video.frame_time(index)) == index
        assert video.index_at(1.0) == 29 and video.index_at(1.001) == 30
        for bad in (-0.1, video.duration, 1e9, float("nan"), float("inf")):
            with pytest.raises(IndexError):
                video.index_at(bad)
    with tessra.VideoReader(hour.path) as video:
        assert video.fps == 5 and video.duration == 3600.0
        assert video.index_at(3599.9) == 17999
