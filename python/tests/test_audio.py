"""Sample frames by index are FFmpeg's decode, to the last one."""

import numpy as np
import pytest

import tessra
from conftest import ffmpeg_sound, windows


def whole_and_reference(path, channels, rate):
    with tessra.AudioReader(path) as audio:
        assert (audio.channels, audio.sample_rate) == (channels, rate)
        whole = audio[:]
        assert whole.shape == (len(audio), channels) and whole.dtype == np.int16
    return whole, ffmpeg_sound(path, channels, rate)


def assert_sound_is(whole, reference):
    # The reader counts whole frames of the decoder's: past FFmpeg's last
    # sample there is at most one such frame of silence.
    assert len(reference) <= len(whole) < len(reference) + 2048
    assert np.array_equal(whole[:len(reference)], reference)
    assert not whole[len(reference):].any()


# Files with video of more than a minute: a reader that measured the end
# first once placed all of their sound 49 days late, as silence.
@pytest.mark.parametrize("made", ["sound", "clip", "minutes", "hour"])
def test_the_whole_sound_is_ffmpegs(made, request):
    path = request.getfixturevalue(made)
    path = getattr(path, "path", path)
    channels, rate = {"sound": (2, 44100), "clip": (2, 22050), "minutes": (2, 22050),
                      "hour": (1, 8000)}[made]
    assert_sound_is(*whole_and_reference(path, channels, rate))


@pytest.mark.parametrize("name, channels, rate", [("quodlibet__test.asf", 1, 8000),
                                                  ("audioscan__wmv92-with-audio.wmv", 2, 32000)])
def test_the_sound_of_windows_files_is_ffmpegs(name, channels, rate):
    assert_sound_is(*whole_and_reference(windows(name), channels, rate))


def test_slices_to_the_end_keep_the_last_partial_buffer(sound):
    with tessra.AudioReader(sound) as audio:
        whole = audio[:]
        n = len(audio)
        rng = np.random.default_rng(7)
        for start in list(rng.integers(0, n, 20)) + [n - 1, n - 2047, 0]:
            stop = min(n, int(start) + int(rng.integers(1, 9000)))
            assert np.array_equal(audio[int(start):stop], whole[start:stop]), start
        assert np.array_equal(audio[n - 5000:], whole[-5000:])  # asks for what remains
        assert np.array_equal(audio[-1], whole[-1])
        assert np.array_equal(audio[10:100:7], whole[10:100:7])
        assert np.array_equal(audio[100:10:-3], whole[100:10:-3])
        assert audio[n:].shape == (0, 2)
        assert np.array_equal(audio.read(1000, 10), whole[1000:1010])
        with pytest.raises(IndexError):
            audio.read(n - 10, 11)
        with pytest.raises(IndexError):
            audio[n]


def test_float32_on_request(sound):
    with tessra.AudioReader(sound) as ints, tessra.AudioReader(sound, dtype=np.float32) as floats:
        part = floats[5000:6000]
        assert part.dtype == np.float32
        assert np.array_equal(part, ints[5000:6000].astype(np.float32) / 32768)
        assert abs(part).max() <= 1.0


def test_open_gives_both_streams_and_the_tags(minutes, clip, sound):
    with tessra.open(minutes.path) as media:
        assert media.tags == {"title": "Tïtle ümlaut", "author": "Ada Lovelace",
                              "copyright": "", "description": "", "genre": "", "year": ""}
    with tessra.open(clip) as media:
        video, audio = media.video, media.audio
        # One handle serves both: reads of one stream between reads of the
        # other still give each its own frames.
        a1, v1, a2 = audio[22050:23050], video[100], audio[44100:45100]
        with tessra.VideoReader(clip) as alone_video, tessra.AudioReader(clip) as alone_audio:
            assert a1.any() and a2.any()
            assert np.array_equal(v1, alone_video[100])
            assert np.array_equal(a1, alone_audio[22050:23050])
            assert np.array_equal(a2, alone_audio[44100:45100])
    assert media.closed and video.closed and audio.closed
    with pytest.raises(ValueError):
        video[0]
    with tessra.open(sound) as media:
        assert media.video is None and len(media.audio) > 0
