#!/usr/bin/python3
"""The Python package beside PyAV (and the C library through tessra.h), in
one run on the same file: random access of 200 frames by index, reading
every frame in order, get_batch of 64 scattered frames, and readers on
several threads. Every figure counts how many of the frames it timed are
the right frame: each reader's frame is held against FFmpeg's own decode
of that index (the `ffmpeg` command's BGR24 for tessra, whose bytes those
are; its YUV 4:2:0 for PyAV, whose decoded planes are compared, so that no
colour conversion stands between PyAV and the verdict).

    /usr/bin/python3 bench/python_bench.py [--library build/libtessra.so]
        [--programs build-bench] [--dir DIR] [--rounds N] [--seconds S]

It prints one Markdown table (medians, minimum and maximum over the
rounds) and asserts nothing."""

import argparse
import hashlib
import os
import statistics
import subprocess
import sys
import threading
import time
from fractions import Fraction

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(ROOT, "python"))

import media  # noqa: E402  the bench's files, made as bench/run makes them
import measure  # noqa: E402

RANDOM_FRAMES = 200
BATCH_FRAMES = 64
THREADS = 4


def digest(frame):
    return hashlib.blake2b(np.ascontiguousarray(frame).data, digest_size=8).digest()


def reference_hashes(path, pixel_format, width, height):
    """FFmpeg's decode of every frame, in decode order: a hash of each whole
    frame, and one of row n % height of frame n (of its luma plane in YUV),
    which the sequential passes check inside their timing."""
    frame_bytes = width * height * 3 if pixel_format == "bgr24" else width * height * 3 // 2
    row_bytes = width * 3 if pixel_format == "bgr24" else width
    command = media.FFMPEG + ["-i", path, "-map", "0:v:0", "-fps_mode", "passthrough",
                              "-f", "rawvideo", "-pix_fmt", pixel_format, "-"]
    hashes, rows = [], []
    with subprocess.Popen(command, stdout=subprocess.PIPE) as decoder:
        while True:
            frame = decoder.stdout.read(frame_bytes)
            if len(frame) < frame_bytes:
                break
            row = len(hashes) % height
            hashes.append(hashlib.blake2b(frame, digest_size=8).digest())
            rows.append(frame[row * row_bytes:(row + 1) * row_bytes])
    if decoder.returncode != 0:
        raise measure.Failed("decoding failed: " + " ".join(command))
    return hashes, rows


class Timer:
    """Adds up the time spent inside `with timer:` blocks only."""

    def __init__(self):
        self.seconds = 0.0

    def __enter__(self):
        self._start = time.perf_counter()

    def __exit__(self, *exc):
        self.seconds += time.perf_counter() - self._start


# ---- tessra ---------------------------------------------------------------


def tessra_random(tessra, path, indices, bgr_hashes):
    timer, exact = Timer(), 0
    with tessra.VideoReader(path) as video:
        for index in indices:
            with timer:
                frame = video[index]
            exact += digest(frame[..., ::-1]) == bgr_hashes[index]
    return timer.seconds, exact


def tessra_batch(tessra, path, indices, bgr_hashes):
    timer = Timer()
    with tessra.VideoReader(path) as video:
        with timer:
            frames = video.get_batch(indices)
    exact = sum(digest(f[..., ::-1]) == bgr_hashes[i] for f, i in zip(frames, indices))
    return timer.seconds, exact


def tessra_sequential(tessra, path, bgr_rows, format):
    """wm_open and every frame, as the C program times them, each frame's
    row n % height checked against FFmpeg's inside the timing (whole-frame
    hashes would be work the RGB iteration's read-ahead overlaps)."""
    exact, count = 0, 0
    start = time.perf_counter()
    with tessra.VideoReader(path, format=format) as video:
        height = video.height
        for frame in video:
            row = frame[count % height]
            if format == "rgb":
                row = row[:, ::-1]
            exact += count < len(bgr_rows) and row.tobytes() == bgr_rows[count]
            count += 1
    return time.perf_counter() - start, exact, count


def tessra_threads(tessra, path, indices, bgr_hashes, threads):
    """The indices split among `threads` readers, one per thread."""
    parts = [indices[k::threads] for k in range(threads)]
    results = [None] * threads
    readers = [tessra.VideoReader(path) for _ in range(threads)]
    for reader in readers:  # opened before the clock, as tessra_random's one
        reader[0]

    def work(k):
        results[k] = [(i, readers[k][i]) for i in parts[k]]

    workers = [threading.Thread(target=work, args=(k,)) for k in range(threads)]
    start = time.perf_counter()
    for worker in workers:
        worker.start()
    for worker in workers:
        worker.join()
    seconds = time.perf_counter() - start
    for reader in readers:
        reader.close()
    exact = sum(digest(f[..., ::-1]) == bgr_hashes[i] for part in results for i, f in part)
    return seconds, exact


# ---- PyAV -------------------------------------------------------------------


class PyAV:
    """PyAV's reading by time, as its users write it: a seek to the frame's
    time (to the key frame before it), then decoding until a frame of that
    time or later comes out."""

    def __init__(self, av, path):
        self.container = av.open(path)
        self.stream = self.container.streams.video[0]
        self.rate = Fraction(30000, 1001)
        self.start = self.stream.start_time or 0
        self.base = self.stream.time_base

    def pts_of(self, index):
        return self.start + round(Fraction(index) / self.rate / self.base)

    def frame(self, index, first_only=False):
        target = self.pts_of(index)
        self.container.seek(target, stream=self.stream, backward=True, any_frame=False)
        half = round(Fraction(1, 2) / self.rate / self.base)
        for frame in self.container.decode(self.stream):
            if first_only or frame.pts is None or frame.pts >= target - half:
                return frame
        return None

    def close(self):
        self.container.close()


def planes(frame):
    return frame.to_ndarray()  # the decoded YUV 4:2:0, as one array


def pyav_random(av, path, indices, yuv_hashes, first_only=False):
    timer, exact = Timer(), 0
    reader = PyAV(av, path)
    for index in indices:
        with timer:
            frame = reader.frame(index, first_only)
            picture = frame.to_ndarray(format="rgb24") if frame is not None else None
        exact += frame is not None and digest(planes(frame)) == yuv_hashes[index]
        del picture
    reader.close()
    return timer.seconds, exact


def pyav_batch(av, path, indices, yuv_hashes):
    """The same frames as tessra's get_batch: each reached by time, in rising
    order, into one array."""
    timer = Timer()
    reader = PyAV(av, path)
    found = {}
    with timer:
        frames = None
        for slot, index in sorted(enumerate(indices), key=lambda pair: pair[1]):
            frame = reader.frame(index)
            picture = frame.to_ndarray(format="rgb24")
            if frames is None:
                frames = np.empty((len(indices),) + picture.shape, np.uint8)
            frames[slot] = picture
            found[slot] = frame
    exact = sum(digest(planes(found[s])) == yuv_hashes[i] for s, i in enumerate(indices))
    reader.close()
    return timer.seconds, exact


def pyav_sequential(av, path, luma_rows):
    """Opening and every frame as RGB, each frame's luma row n % height
    checked against FFmpeg's inside the timing."""
    exact, count = 0, 0
    start = time.perf_counter()
    container = av.open(path)
    stream = container.streams.video[0]
    for frame in container.decode(stream):
        picture = frame.to_ndarray(format="rgb24")
        plane = frame.planes[0]
        luma = np.frombuffer(plane, np.uint8).reshape(-1, plane.line_size)
        row = luma[count % frame.height, :frame.width].tobytes()
        exact += count < len(luma_rows) and row == luma_rows[count]
        count += 1
        del picture
    container.close()
    return time.perf_counter() - start, exact, count


def c_sequential(program, path, hashes_of_ffmpeg):
    """tessra_bench video: wm_open and every wm_video_read, its frames hashed
    outside its timing and held against FFmpeg's, hashed alike."""
    hashes = path + ".tessra_bench.hashes"
    values = measure.program([program, "video", path, hashes])
    with open(hashes) as file:
        mine = [line.strip() for line in file if line.strip()]
    os.unlink(hashes)
    exact = sum(a == b for a, b in zip(mine, hashes_of_ffmpeg))
    return values["seconds"], exact, int(values["frames"])


# ---- the run ----------------------------------------------------------------


def row(name, unit, values, goal=""):
    values = [v for v in values if v is not None]
    if not values:
        return f"| {name} | {unit} | failed | | | {goal} |"
    fmt = (lambda v: f"{v:,.2f}") if unit not in ("frames",) else (lambda v: f"{v:,.0f}")
    return (f"| {name} | {unit} | {fmt(statistics.median(values))} | {fmt(min(values))} | "
            f"{fmt(max(values))} | {goal} |")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--library", default=os.path.join(ROOT, "build", "libtessra.so"))
    parser.add_argument("--programs", default=os.path.join(ROOT, "build-bench"),
                        help="the bench programs' build (tessra_bench, hash_frames)")
    parser.add_argument("--dir", default=os.path.join(os.environ.get("TMPDIR", "/tmp"),
                                                      "tessra-bench"))
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--seconds", type=int, default=60)
    options = parser.parse_args()
    os.environ["TESSRA_LIBRARY"] = os.path.abspath(options.library)
    import av
    import tessra

    files = media.Files(options.dir, [])
    path = files.av(options.seconds)
    width, height = media.WIDTH, media.HEIGHT
    media.log("hashing FFmpeg's decode of " + os.path.basename(path))
    bgr, bgr_rows = reference_hashes(path, "bgr24", width, height)
    yuv, luma_rows = reference_hashes(path, "yuv420p", width, height)
    c_reference = files.reference_hashes(path, "bgr24",
                                         os.path.join(options.programs, "hash_frames"))
    count = len(bgr)
    rng = np.random.default_rng(26)
    random_indices = [int(i) for i in rng.integers(0, count, RANDOM_FRAMES)]
    batch_indices = [int(i) for i in rng.choice(count, BATCH_FRAMES, replace=False)]

    contenders = {
        "tessra random": lambda: tessra_random(tessra, path, random_indices, bgr),
        "pyav random": lambda: pyav_random(av, path, random_indices, yuv),
        "pyav random first": lambda: pyav_random(av, path, random_indices, yuv, True),
        "tessra batch": lambda: tessra_batch(tessra, path, batch_indices, bgr),
        "pyav batch": lambda: pyav_batch(av, path, batch_indices, yuv),
        "tessra sequential rgb": lambda: tessra_sequential(tessra, path, bgr_rows, "rgb"),
        "tessra sequential bgr": lambda: tessra_sequential(tessra, path, bgr_rows, "bgr"),
        "c sequential": lambda: c_sequential(os.path.join(options.programs, "tessra_bench"),
                                             path, c_reference),
        "pyav sequential": lambda: pyav_sequential(av, path, luma_rows),
        "tessra threads": lambda: tessra_threads(tessra, path, random_indices, bgr, THREADS),
    }
    failures = []
    results = {name: [] for name in contenders}
    for number, round_results in enumerate(measure.rounds(contenders, options.rounds, failures)):
        media.log(f"round {number + 1} of {options.rounds}")
        for name, value in round_results.items():
            results[name].append(value)

    def seconds(name):
        return [r[0] if r else None for r in results[name]]

    def exact(name, total):
        return [100.0 * r[1] / total if r else None for r in results[name]]

    def ratio(a, b, invert=False):
        return [(y / x if invert else x / y) if x and y else None
                for x, y in zip(seconds(a), seconds(b))]

    def per_frame(name, frames):
        return [s * 1000 / frames if s else None for s in seconds(name)]

    def fps(name):
        out = []
        for r, s in zip(results[name], seconds(name)):
            out.append(r[2] / s if r and s else None)
        return out

    def met(values, test):
        values = [v for v in values if v is not None]
        if not values:
            return "failed"
        return "met" if test(statistics.median(values)) else "**missed**"

    name = f"{width}x{height} WMV2 {media.duration_name(options.seconds)}, {count} frames"
    lines = [f"File: {name}. Rounds: {options.rounds}. PyAV {av.__version__}.", "",
             "| figure | unit | median | min | max | goal |", "|---|---|---:|---:|---:|---|"]
    speed = ratio("pyav random", "tessra random")
    sequential = [c / t if c and t else None
                  for c, t in zip(fps("tessra sequential rgb"), fps("c sequential"))]
    sequential_bgr = [c / t if c and t else None
                      for c, t in zip(fps("tessra sequential bgr"), fps("c sequential"))]
    lines += [
        row(f"tessra: video[i], RGB, {RANDOM_FRAMES} random indices", "ms/frame",
            per_frame("tessra random", RANDOM_FRAMES)),
        row("PyAV: seek to the time + decode to it + to_ndarray(rgb24)", "ms/frame",
            per_frame("pyav random", RANDOM_FRAMES)),
        row("ratio PyAV time / tessra time, random access", "×", speed,
            "≥ 2×: " + met(speed, lambda v: v >= 2)),
        row("tessra: random frames that are FFmpeg's frame", "%",
            exact("tessra random", RANDOM_FRAMES),
            "100 %: " + met(exact("tessra random", RANDOM_FRAMES), lambda v: v == 100)),
        row("PyAV (decode to the time): random frames that are FFmpeg's frame", "%",
            exact("pyav random", RANDOM_FRAMES)),
        row("PyAV (first frame after the seek): random frames that are FFmpeg's frame", "%",
            exact("pyav random first", RANDOM_FRAMES)),
        row(f"tessra: get_batch of {BATCH_FRAMES} scattered frames", "ms/frame",
            per_frame("tessra batch", BATCH_FRAMES)),
        row("PyAV: the same frames by time, in rising order, into one array", "ms/frame",
            per_frame("pyav batch", BATCH_FRAMES)),
        row("ratio PyAV time / tessra time, batch", "×", ratio("pyav batch", "tessra batch")),
        row("tessra: batch frames that are FFmpeg's frame", "%",
            exact("tessra batch", BATCH_FRAMES)),
        row("PyAV: batch frames that are FFmpeg's frame", "%", exact("pyav batch", BATCH_FRAMES)),
        row("C: wm_open + every wm_video_read (tessra_bench video), BGR", "fps",
            fps("c sequential")),
        row("tessra: open + every frame in order, RGB", "fps", fps("tessra sequential rgb")),
        row("tessra: open + every frame in order, format='bgr'", "fps",
            fps("tessra sequential bgr")),
        row("PyAV: open + decode every frame + to_ndarray(rgb24)", "fps",
            fps("pyav sequential")),
        row("ratio tessra RGB / C", "×", sequential,
            "≥ 0.90×: " + met(sequential, lambda v: v >= 0.9)),
        row("ratio tessra BGR / C", "×", sequential_bgr,
            "≥ 0.90×: " + met(sequential_bgr, lambda v: v >= 0.9)),
        row("ratio tessra RGB / PyAV, sequential", "×",
            [a / b if a and b else None
             for a, b in zip(fps("tessra sequential rgb"), fps("pyav sequential"))]),
        row("C: sequential frames that are FFmpeg's frame (whole-frame hashes)", "%",
            [100.0 * r[1] / count if r else None for r in results["c sequential"]]),
        row("tessra RGB: sequential frames whose checked row is FFmpeg's", "%",
            [100.0 * r[1] / count if r else None for r in results["tessra sequential rgb"]],
            "100 %"),
        row("tessra BGR: sequential frames whose checked row is FFmpeg's", "%",
            [100.0 * r[1] / count if r else None for r in results["tessra sequential bgr"]],
            "100 %"),
        row("tessra: frames read in order − FFmpeg's", "frames",
            [r[2] - count if r else None for r in results["tessra sequential rgb"]], "0"),
        row("PyAV: sequential frames whose checked luma row is FFmpeg's", "%",
            [100.0 * r[1] / count if r else None for r in results["pyav sequential"]]),
        row(f"tessra: the {RANDOM_FRAMES} random frames on {THREADS} threads, a reader each",
            "ms/frame", per_frame("tessra threads", RANDOM_FRAMES)),
        row(f"ratio one thread / {THREADS} threads", "×",
            ratio("tessra random", "tessra threads")),
        row(f"tessra on {THREADS} threads: frames that are FFmpeg's frame", "%",
            exact("tessra threads", RANDOM_FRAMES)),
    ]
    print("\n".join(lines))
    for failure in failures:
        print("failed: " + failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
