"""Readers on several threads at once give each its own right frames, and
opening and closing from many threads at once is safe."""

import threading

import numpy as np

import tessra


def run_threads(work, count):
    failures = []

    def guarded(k):
        try:
            work(k)
        except BaseException as error:  # reported below, with its thread
            failures.append((k, error))

    threads = [threading.Thread(target=guarded, args=(k,)) for k in range(count)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert not failures, failures


def test_a_reader_per_thread_reads_the_right_frames(minutes, sound):
    frames = minutes.frames
    with tessra.AudioReader(sound) as audio:
        whole = audio[:]

    def work(k):
        rng = np.random.default_rng(k)
        with tessra.VideoReader(minutes.path) as video:
            indices = rng.integers(0, len(video), 25)
            for index in indices:
                assert np.array_equal(video[int(index)], frames[index])
            assert np.array_equal(video.get_batch(indices), frames[indices])
        with tessra.AudioReader(sound) as audio:
            for start in rng.integers(0, len(whole) - 5000, 10):
                assert np.array_equal(audio[start:start + 5000], whole[start:start + 5000])

    run_threads(work, 6)


def test_one_reader_shared_by_threads_serves_them_one_at_a_time(minutes):
    frames = minutes.frames
    with tessra.VideoReader(minutes.path) as video:
        def work(k):
            for index in range(k * 50, k * 50 + 40):
                assert np.array_equal(video[index], frames[index])
        run_threads(work, 4)


def test_opening_closing_and_the_codec_list_from_many_threads(minutes, clip):
    expected = tessra.codecs()

    def work(k):
        for _ in range(5):
            with tessra.open(clip if k % 2 else minutes.path) as media:
                assert len(media.video) > 0
            assert tessra.codecs() == expected
            reader = tessra.VideoReader(minutes.path)
            del reader  # closed when collected

    run_threads(work, 8)
