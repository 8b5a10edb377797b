"""The eight figures. Each runs its pairs back to back for the rounds of
the run and adds one value per round to its rows; a ratio is taken within
its round, so that both sides of it saw the same machine."""

import os

import measure
import media
import perf_profile
from measure import field, per, ratio, scaled
from media import FFMPEG
from table import Goal

SEEKS, SEEK_SEED = 200, 12
# Figure 1's files of other shapes: a width whose rows are not whole
# 16-pixel vectors, and an odd height.
SHAPES = [(854, 480), (640, 361)]
SHAPE_SECONDS = 60
# Figure 8's files: the two its goal is for, and an odd height, whose
# conversion takes longer than its decoding; and its rounds for each round
# of the run.
CORES_SHAPES = [(640, 360), (854, 480), (640, 361)]
CORES_GOAL_SHAPES = [(640, 360), (854, 480)]
CORES_ROUNDS_PER_ROUND = 2
# The library on the host's thread alone: no decoding ahead, no
# conversion threads.
ONE_THREAD = {"TESSRA_THREADS": "1"}
WRITE_LOOPS = 3  # the 300 raw frames, three times over


def label(seconds):
    if seconds % 60 == 0:
        return "%d min" % (seconds // 60)
    return "%d s" % seconds


class Bench:
    def __init__(self, programs, library, files, table, rounds, long_seconds):
        self.tessra = os.path.join(programs, "tessra_bench")
        self.ffms = os.path.join(programs, "ffms_bench")
        self.limit = os.path.join(programs, "limit_bench")
        self.hash_frames = os.path.join(programs, "hash_frames")
        self.library = library
        self.files = files
        self.table = table
        self.round_count = rounds
        # The runs of an hour of video are few, whatever the rounds.
        self.long_rounds = max(1, min(rounds, 3))
        self.medium, self.long = long_seconds
        self.failures = []

    def rounds(self, contenders, count=None):
        return measure.rounds(contenders, count or self.round_count, self.failures)

    def scratch(self, name):
        return os.path.join(self.files.folder, name)


def _ffmpeg_video(path, threads):
    command = FFMPEG + (["-threads", str(threads)] if threads else [])
    return command + ["-i", path, "-map", "0:v", "-f", "rawvideo", "-pix_fmt", "bgr24"] + [
        "-y",
        "/dev/null",
    ]


# What the limit rows measure, as the table names them.
LIMIT_DECODE = "limit: demux + decode (libavformat, libavcodec, 1 thread)"
LIMIT_CONVERT = "limit: demux + decode + BGR24 bottom-up conversion (+ libswscale as the runtime)"
LIMIT_PIPELINED = "limit, pipelined: frame n+1 demuxed + decoded while frame n is converted"
TESSRA_READ = "tessra: wm_open + every wm_video_read"
TESSRA_ONE_THREAD_READ = "tessra, TESSRA_THREADS=1: wm_open + every wm_video_read"
FFMPEG_DEFAULT = "`ffmpeg … -f rawvideo -pix_fmt bgr24` (default threads)"


def shape_name(width, height, codec, seconds):
    return "%dx%d %s %s" % (width, height, codec, label(seconds))


def sequential_cases(b):
    """Figure 1's files: (name, path, rounds)."""
    cases = [(label(b.medium), b.files.av(b.medium), b.long_rounds),
             ("720p WMV1 30 s", b.files.hd(), b.round_count)]
    for width, height in SHAPES:
        name = shape_name(width, height, "WMV2", SHAPE_SECONDS)
        cases.append((name, b.files.shape(width, height, SHAPE_SECONDS), b.round_count))
    return cases


def sequential_video(b):
    """1: frames per second of a full sequential read, against the ffmpeg
    command, FFMS2 and what FFmpeg's libraries do alone in one thread."""
    for name, path, count in sequential_cases(b):
        frames = len(b.files.reference_hashes(path, "bgr24", b.hash_frames))
        media.log("1: sequential video, %s (%d frames)" % (name, frames))
        contenders = {
            "tessra": lambda: measure.program([b.tessra, "video", path]),
            "tessra1": lambda: measure.program([b.tessra, "video", path], env=ONE_THREAD),
            "convert": lambda: measure.program([b.limit, "convert", path]),
            "decode": lambda: measure.program([b.limit, "decode", path]),
            "ffmpeg1": lambda: measure.wall_seconds(_ffmpeg_video(path, 1)),
            "ffmpeg": lambda: measure.wall_seconds(_ffmpeg_video(path, None)),
            "ffms": lambda: measure.program([b.ffms, "video", path, "1", "bgr24"]),
        }
        for r in b.rounds(contenders, count):
            fps = {key: per(field(r[key], "frames"), field(r[key], "seconds"))
                   for key in ("tessra", "tessra1", "decode", "convert", "ffms")}
            tessra, tessra1 = fps["tessra"], fps["tessra1"]
            ffmpeg1 = per(frames, r["ffmpeg1"])
            ffmpeg = per(frames, r["ffmpeg"])
            t = b.table
            t.add(1, TESSRA_READ, name, "fps", tessra)
            t.add(1, TESSRA_ONE_THREAD_READ, name, "fps", tessra1)
            t.add(1, LIMIT_DECODE, name, "fps", fps["decode"])
            t.add(1, LIMIT_CONVERT, name, "fps", fps["convert"])
            t.add(1, "`ffmpeg -threads 1 … -f rawvideo -pix_fmt bgr24`", name, "fps", ffmpeg1)
            t.add(1, FFMPEG_DEFAULT, name, "fps", ffmpeg)
            t.add(1, "FFMS2: every FFMS_GetFrame, BGR24, 1 thread (index not timed)", name, "fps",
                  fps["ffms"])
            t.add(1, "ratio tessra / limit with conversion", name, "×",
                  ratio(tessra, fps["convert"]), 2)
            t.add(1, "ratio tessra TESSRA_THREADS=1 / limit with conversion", name, "×",
                  ratio(tessra1, fps["convert"]), 2, Goal("≥ 0.95×", at_least=0.95))
            t.add(1, "ratio tessra / tessra TESSRA_THREADS=1", name, "×", ratio(tessra, tessra1), 2)
            t.add(1, "ratio tessra / ffmpeg -threads 1", name, "×", ratio(tessra, ffmpeg1), 2,
                  Goal("≥ 1.0×", at_least=1.0))
            t.add(1, "ratio tessra / ffmpeg (default threads)", name, "×", ratio(tessra, ffmpeg), 2,
                  Goal("≥ 1.0×", at_least=1.0))
            t.add(1, "ratio tessra / FFMS2", name, "×", ratio(tessra, fps["ffms"]), 2)
        if path != b.files.av(b.medium):  # figure 3 checks that file's frames
            _sequential_exactness(b, 1, name, path)
            _sequential_exactness(b, 1, name, path, env=ONE_THREAD, who="tessra, TESSRA_THREADS=1")


def _sequential_exactness(b, figure, name, path, cpus=None, env=None, who="tessra", where=""):
    """Whether tessra's sequential read gives FFmpeg's frames, every one
    (run on `cpus`, with `env`; `who` and `where` name the rows)."""
    reference = b.files.reference_hashes(path, "bgr24", b.hash_frames)
    sequential = b.scratch("sequential_tessra.hashes")
    command = [b.tessra, "video", path, sequential]
    for r in b.rounds({"tessra": lambda: measure.program(command, cpus, env)}, 1):
        if r["tessra"] is None:
            continue
        delivered = _hashes(sequential) or []
        same = sum(1 for i, h in enumerate(delivered) if i < len(reference) and reference[i] == h)
        t = b.table
        t.add(figure, "%s: sequential frames identical to FFmpeg's (of %d)%s"
              % (who, len(reference), where), name, "%",
              100 * same / max(len(reference), len(delivered)), 2, Goal("100 %", at_least=100))
        t.add(figure, "%s: frame count − FFmpeg's%s" % (who, where), name, "frames",
              r["tessra"]["frames"] - len(reference), 0, Goal("0", at_least=0, at_most=0))
        _fresh(sequential)


def _decoded_counts(b, path):
    """FFmpeg's frames and sample frames (on a reader's clock) of a bench
    file, the counts a reader must announce."""
    frames = len(b.files.reference_hashes(path, "bgr24", b.hash_frames))
    _, sample_frames = b.files.reference_sound(path, media.AUDIO_CHANNELS, media.AUDIO_RATE,
                                               b.hash_frames)
    return frames, sample_frames


def opening(b):
    """2: wm_open against FFMS2's indexing plus source creation. An open
    whose counts differ from FFmpeg's decode is reported as wrong, and its
    time left out."""
    cases = [(label(s), b.files.av(s)) for s in [10, b.medium, b.long]]
    media.log("2: opening")
    decoded = {name: _decoded_counts(b, path) for name, path in cases}
    contenders = {}
    for name, path in cases:
        contenders[("tessra", name)] = lambda p=path: measure.program([b.tessra, "open", p])
        contenders[("all", name)] = lambda p=path: measure.program([b.ffms, "index", p, "all"])
        contenders[("video", name)] = lambda p=path: measure.program([b.ffms, "index", p, "video"])
    short, longest = cases[0][0], cases[-1][0]
    wrong = set()
    for r in b.rounds(contenders, b.long_rounds):
        t = b.table
        ms = {key: scaled(field(result, "seconds"), 1000) for key, result in r.items()}
        for name, _ in cases:
            result = r[("tessra", name)]
            if result is None:
                continue
            frames, sample_frames = decoded[name]
            frames_off = field(result, "frames") - frames
            samples_off = field(result, "sample_frames") - sample_frames
            t.add(2, "tessra: frame count − FFmpeg's", name, "frames", frames_off, 0,
                  Goal("0", at_least=0, at_most=0))
            t.add(2, "tessra: sample frame count − FFmpeg's (on the clock)", name,
                  "sample frames", samples_off, 0, Goal("0", at_least=0, at_most=0))
            if frames_off or samples_off:
                ms[("tessra", name)] = None
                if name not in wrong:
                    wrong.add(name)
                    b.failures.append(
                        "tessra's open of %s announces %d frames and %d sample frames, "
                        "FFmpeg decodes %d and %d: its time is not shown"
                        % (name, field(result, "frames"), field(result, "sample_frames"),
                           frames, sample_frames))
        for name, _ in cases:
            t.add(2, "tessra: wm_open", name, "ms", ms[("tessra", name)], 2)
        for name, _ in cases:
            t.add(2, "FFMS2: index all tracks + video and audio source", name, "ms",
                  ms[("all", name)], 1)
        for name, _ in cases:
            t.add(2, "FFMS2: index video only + video source", name, "ms", ms[("video", name)], 1)
        t.add(2, "ratio tessra wm_open %s / %s" % (longest, short), "", "×",
              ratio(ms[("tessra", longest)], ms[("tessra", short)]), 2,
              Goal("≤ 10×", at_most=10))
        for name, _ in cases:
            # The goal is for an hour of video; a quick run's files are shorter.
            goal = Goal("≥ 20×", at_least=20) if name == label(3600) else None
            t.add(2, "ratio FFMS2 all tracks / tessra wm_open", name, "×",
                  ratio(ms[("all", name)], ms[("tessra", name)]), 1, goal)
        for name, _ in cases:
            t.add(2, "ratio FFMS2 video only / tessra wm_open", name, "×",
                  ratio(ms[("video", name)], ms[("tessra", name)]), 1)


def _read_lines(path):
    with open(path) as f:
        return [line.strip() for line in f if line.strip()]


def _hashes(path):
    """The "INDEX HASH" lines a program wrote, or None when it wrote none."""
    if not os.path.exists(path):
        return None
    with open(path) as f:
        return [line.strip() for line in f if line.strip()]


def _identical(hashes_path, reference):
    lines = _hashes(hashes_path)
    return None if lines is None else 100 * measure.identical_share(lines, reference)


def _fresh(*paths):
    for path in paths:
        if os.path.exists(path):
            os.remove(path)


def random_access(b):
    """3: 200 seeks to fixed random indices, time and exactness."""
    name, path = label(b.medium), b.files.av(b.medium)
    reference = b.files.reference_hashes(path, "bgr24", b.hash_frames)
    media.log("3: random access, %s" % name)
    indices_path = b.scratch("seek_indices_%d.txt" % len(reference))
    with open(indices_path, "w") as f:
        for index in measure.seek_indices(SEEKS, len(reference), SEEK_SEED):
            f.write("%d\n" % index)
    tessra_hashes, ffms_hashes = b.scratch("seek_tessra.hashes"), b.scratch("seek_ffms.hashes")
    limit_hashes = b.scratch("seek_limit.hashes")
    tessra1_hashes = b.scratch("seek_tessra1.hashes")
    contenders = {
        "tessra": lambda: measure.program([b.tessra, "seek", path, indices_path, tessra_hashes]),
        "tessra1": lambda: measure.program(
            [b.tessra, "seek", path, indices_path, tessra1_hashes], env=ONE_THREAD),
        "limit": lambda: measure.program([b.limit, "seek", path, indices_path, limit_hashes]),
        "ffms": lambda: measure.program(
            [b.ffms, "seek", path, indices_path, ffms_hashes, "1", "bgr24"]
        ),
    }
    t = b.table
    what = "%d seeks" % SEEKS
    for r in b.rounds(contenders):
        ms = {key: per(field(r[key], "seconds"), field(r[key], "seeks"), 1000) for key in r}
        tessra = ms["tessra"]
        t.add(3, "tessra: wm_video_seek + wm_video_read, " + what, name, "ms/frame", tessra, 2)
        t.add(3, "tessra, TESSRA_THREADS=1: wm_video_seek + wm_video_read, " + what, name,
              "ms/frame", ms["tessra1"], 2)
        t.add(3, "limit: seek to the key frame at or before, decode to the frame, convert once, "
              + what, name, "ms/frame", ms["limit"], 2)
        t.add(3, "FFMS2: FFMS_GetFrame, BGR24, 1 thread, " + what, name, "ms/frame", ms["ffms"], 2)
        t.add(3, "ratio tessra / limit", name, "×", ratio(tessra, ms["limit"]), 2,
              Goal("≤ 1.2×", at_most=1.2))
        t.add(3, "ratio tessra TESSRA_THREADS=1 / limit", name, "×",
              ratio(ms["tessra1"], ms["limit"]), 2, Goal("≤ 1.2×", at_most=1.2))
        t.add(3, "ratio tessra / FFMS2", name, "×", ratio(tessra, ms["ffms"]), 2,
              Goal("≤ 0.5×", at_most=0.5))
        if r["tessra"] is not None:
            t.add(3, "tessra: seeks identical to FFmpeg's frame (BGR24)", name, "%",
                  _identical(tessra_hashes, reference), 2, Goal("100 %", at_least=100))
        if r["tessra1"] is not None:
            t.add(3, "tessra, TESSRA_THREADS=1: seeks identical to FFmpeg's frame (BGR24)", name,
                  "%", _identical(tessra1_hashes, reference), 2, Goal("100 %", at_least=100))
        if r["limit"] is not None:
            t.add(3, "limit: seeks identical to FFmpeg's frame (BGR24)", name, "%",
                  _identical(limit_hashes, reference), 2)
        if r["ffms"] is not None:
            t.add(3, "FFMS2: seeks identical to FFmpeg's frame (BGR24)", name, "%",
                  _identical(ffms_hashes, reference), 1)
        _fresh(tessra_hashes, tessra1_hashes, limit_hashes, ffms_hashes)

    # FFMS2 converts to BGR24 with its own scaler settings, so its pictures
    # differ from the ffmpeg command's by rounding even when the frame is
    # the right one; its decoded 4:2:0 pictures tell whether it is.
    planar = b.files.reference_hashes(path, "yuv420p", b.hash_frames)
    for _ in b.rounds({"ffms": lambda: measure.program(
            [b.ffms, "seek", path, indices_path, ffms_hashes, "1", "yuv420p"])}, 1):
        t.add(3, "FFMS2: seeks identical to FFmpeg's frame (decoded YUV 4:2:0)", name, "%",
              _identical(ffms_hashes, planar), 1)
        _fresh(ffms_hashes)

    # The sequential read's frames, for the same promise.
    _sequential_exactness(b, 3, name, path)


def audio(b):
    """4: sample frames per second of a full audio read, on the longest
    file, so that the ffmpeg command's start-up weighs little. Every
    round's sound is held against FFmpeg's decode on the clock by its hash;
    a round whose sound differs shows that instead of a speed."""
    name, path = label(b.long), b.files.av(b.long)
    reference, samples = b.files.reference_sound(path, media.AUDIO_CHANNELS, media.AUDIO_RATE,
                                                 b.hash_frames)
    decoded = b.files.reference_sample_frames(path)  # what the command writes
    media.log("4: audio, %s" % name)
    ffmpeg = FFMPEG + ["-i", path, "-map", "0:a", "-f", "s16le", "-y", "/dev/null"]
    delivered = b.scratch("audio_tessra.sound")
    contenders = {
        "tessra": lambda: measure.program([b.tessra, "audio", path, delivered]),
        "ffmpeg": lambda: measure.wall_seconds(ffmpeg),
    }
    t = b.table
    unit = "M sample frames/s"
    for r in b.rounds(contenders):
        tessra = per(field(r["tessra"], "sample_frames"), field(r["tessra"], "seconds"), 1e-6)
        if r["tessra"] is not None:
            lines = _hashes(delivered) or ["none 0"]
            value, count = lines[0].split()
            same = value == reference and int(count) == samples
            t.add(4, "tessra: sound identical to FFmpeg's decode on the clock (hash)", name, "%",
                  100 if same else 0, 0, Goal("100 %", at_least=100))
            if not same:
                tessra = None
                b.failures.append("tessra's sound of %s (%s sample frames, hash %s) is not "
                                  "FFmpeg's decode (%d, hash %s): its speed is not shown"
                                  % (name, count, value, samples, reference))
            _fresh(delivered)
        theirs = per(decoded, r["ffmpeg"], 1e-6)
        t.add(4, "tessra: wm_open + every wm_audio_read", name, unit, tessra, 2)
        t.add(4, "`ffmpeg … -map 0:a -f s16le`", name, unit, theirs, 2)
        t.add(4, "ratio tessra / ffmpeg", name, "×", ratio(tessra, theirs), 2,
              Goal("≥ 1.1×", at_least=1.1))


def writing(b):
    """5: encoding raw input through the library against the ffmpeg
    command at the same settings."""
    raw_video = b.files.raw_video()
    frame_bytes = media.WIDTH * media.HEIGHT * 3
    frames = WRITE_LOOPS * (os.path.getsize(raw_video) // frame_bytes)
    raw_audio = b.files.raw_audio(b.medium)
    sample_frames = os.path.getsize(raw_audio) // (2 * media.AUDIO_CHANNELS)
    size = "%dx%d" % (media.WIDTH, media.HEIGHT)
    out = {(who, kind): b.scratch("written_%s.%s" % (who, "wmv" if kind == "video" else "wma"))
           for who in ("tessra", "ffmpeg") for kind in ("video", "audio")}
    _fresh(*out.values())
    media.log("5: writing")

    video_ffmpeg = FFMPEG + ["-threads", "1", "-f", "rawvideo", "-pix_fmt", "bgr24", "-s", size]
    video_ffmpeg += ["-r", media.RATE, "-stream_loop", str(WRITE_LOOPS - 1), "-i", raw_video]
    # The encoder as the FFmpeg runtime sets it up for wm_create: a key frame
    # at least every 5 seconds (149 frames), quality 50 (quantiser at most
    # 20), rate control allowing 5 frames' worth of bits.
    tolerance = media.VIDEO_KBPS * 1000 * 5 * 1001 // 30000
    video_ffmpeg += ["-c:v", "wmv2", "-b:v", "%dk" % media.VIDEO_KBPS, "-g", "149"]
    # One encoder thread, as the runtime encodes (the first -threads is the
    # raw input's, this one the encoder's).
    video_ffmpeg += ["-qmax", "20", "-bt", str(tolerance), "-threads", "1", "-an"]
    video_ffmpeg += ["-f", "asf", "-y", out[("ffmpeg", "video")]]
    video_tessra = [b.tessra, "write-video", raw_video, str(media.WIDTH), str(media.HEIGHT)]
    video_tessra += [repr(media.RATE_VALUE), str(media.VIDEO_KBPS), str(WRITE_LOOPS)]
    video_tessra += [out[("tessra", "video")]]

    audio_ffmpeg = FFMPEG + ["-threads", "1", "-f", "s16le", "-ar", str(media.AUDIO_RATE)]
    audio_ffmpeg += ["-ac", str(media.AUDIO_CHANNELS), "-i", raw_audio, "-c:a", "wmav2"]
    audio_ffmpeg += ["-b:a", "%dk" % media.AUDIO_KBPS, "-threads", "1", "-vn", "-f", "asf", "-y"]
    audio_ffmpeg += [out[("ffmpeg", "audio")]]
    audio_tessra = [b.tessra, "write-audio", raw_audio, str(media.AUDIO_RATE)]
    audio_tessra += [str(media.AUDIO_CHANNELS), str(media.AUDIO_KBPS), out[("tessra", "audio")]]

    contenders = {
        "tessra video": lambda: measure.program(video_tessra),
        "ffmpeg video": lambda: measure.wall_seconds(video_ffmpeg),
        "tessra audio": lambda: measure.program(audio_tessra),
        "ffmpeg audio": lambda: measure.wall_seconds(audio_ffmpeg),
    }
    video_name = "%d frames %s" % (frames, size)
    audio_name = "{:,} sample frames, stereo 44.1 kHz".format(sample_frames)
    unit = "M sample frames/s"
    t = b.table
    for r in b.rounds(contenders):
        tv = r["tessra video"]
        tessra = per(field(tv, "frames"), field(tv, "seconds"))
        theirs = per(frames, r["ffmpeg video"])
        t.add(5, "tessra: wm_create + wm_video_write WMV2 %d kb/s + wm_close" % media.VIDEO_KBPS,
              video_name, "fps", tessra)
        t.add(5, "`ffmpeg … -c:v wmv2 -b:v %dk -g 149 -qmax 20 -threads 1`" % media.VIDEO_KBPS,
              video_name, "fps", theirs)
        t.add(5, "ratio tessra / ffmpeg", video_name, "×", ratio(tessra, theirs), 2,
              Goal("≥ 0.95×", at_least=0.95))
        ta = r["tessra audio"]
        tessra = per(field(ta, "sample_frames"), field(ta, "seconds"), 1e-6)
        theirs = per(sample_frames, r["ffmpeg audio"], 1e-6)
        t.add(5, "tessra: wm_create + wm_audio_write WMA v2 %d kb/s + wm_close"
              % media.AUDIO_KBPS, audio_name, unit, tessra, 2)
        t.add(5, "`ffmpeg … -c:a wmav2 -b:a %dk -threads 1`" % media.AUDIO_KBPS, audio_name,
              unit, theirs, 2)
        t.add(5, "ratio tessra / ffmpeg", audio_name, "×", ratio(tessra, theirs), 2,
              Goal("≥ 0.95×", at_least=0.95))
    # What FFmpeg decodes from the files each side wrote.
    for who in ("tessra", "ffmpeg"):
        if os.path.exists(out[(who, "video")]):
            t.add(5, "%s's file: frames FFmpeg decodes" % who, video_name, "frames",
                  media.decoded_video_frames(out[(who, "video")]), 0)
        if os.path.exists(out[(who, "audio")]):
            t.add(5, "%s's file: sample frames FFmpeg decodes" % who, audio_name, "sample frames",
                  media.decoded_sample_frames(out[(who, "audio")]), 0)


def memory(b):
    """6: peak resident memory of a full read, long file against short."""
    short, longest = b.files.av(10), b.files.av(b.long)
    media.log("6: memory, full reads of %s and 10 s" % label(b.long))
    contenders = {
        "long": lambda: measure.program([b.tessra, "video", longest]),
        "short": lambda: measure.program([b.tessra, "video", short]),
        "long1": lambda: measure.program([b.tessra, "video", longest], env=ONE_THREAD),
    }
    # What decoding ahead holds: the frames read ahead and the one being
    # converted, as decoded 4:2:0 pictures.
    ahead_mb = 3 * media.WIDTH * media.HEIGHT * 1.5 / 2**20
    t = b.table
    for r in b.rounds(contenders, b.long_rounds):
        long_mb = scaled(field(r["long"], "maxrss_kb"), 1 / 1024)
        short_mb = scaled(field(r["short"], "maxrss_kb"), 1 / 1024)
        long1_mb = scaled(field(r["long1"], "maxrss_kb"), 1 / 1024)
        t.add(6, "tessra: peak RSS of a full read", label(b.long), "MB", long_mb)
        t.add(6, "tessra: peak RSS of a full read", "10 s", "MB", short_mb)
        t.add(6, "tessra, TESSRA_THREADS=1: peak RSS of a full read", label(b.long), "MB",
              long1_mb)
        if long_mb is not None and short_mb is not None:
            t.add(6, "difference %s − 10 s" % label(b.long), "", "MB", long_mb - short_mb, 1,
                  Goal("≤ 4 MB", at_most=4))
        if long_mb is not None and long1_mb is not None:
            t.add(6, "difference tessra − TESSRA_THREADS=1", label(b.long), "MB",
                  long_mb - long1_mb, 1,
                  Goal("≤ 3 decoded frames (%.1f MB)" % ahead_mb, at_most=ahead_mb))


def time_shares(b):
    """7: where the time of figure 1's read goes."""
    name, path = label(b.medium), b.files.av(b.medium)
    media.log("7: profile of a sequential read, %s" % name)
    shares = perf_profile.profile(
        [b.tessra, "video", path],
        b.scratch("tessra.perf.data"),
        perf_profile.project_objects(b.library),
        b.tessra,
    )
    for category, share in shares.items():
        b.table.add(7, "share of samples: " + category, name, "%", 100 * share, 1)


def _core_sets():
    """(name, CPUs) to pin a run to: one core, two, and all the process may
    use."""
    allowed = sorted(os.sched_getaffinity(0))
    sets = [("1 core", {allowed[0]})]
    if len(allowed) > 2:
        sets.append(("2 cores", set(allowed[:2])))
    sets.append(("%d cores" % len(allowed), set(allowed)))
    return sets


def cores(b):
    """8: reading on one core, two and all the run has: tessra with its
    threads (decoding ahead, conversion threads) and on the host's thread
    alone, the one-thread limit, the pipelined limit (what decoding ahead
    could give at best) and the ffmpeg command with its default threads.
    Its runs are short and many, since two threads feel the machine's other
    load more than one does; each core set's frames are checked once."""
    core_sets = _core_sets()
    for width, height in CORES_SHAPES:
        name = shape_name(width, height, "WMV2", SHAPE_SECONDS)
        path = b.files.shape(width, height, SHAPE_SECONDS)
        frames = len(b.files.reference_hashes(path, "bgr24", b.hash_frames))
        media.log("8: reading on more cores, %s" % name)
        contenders = {}
        for cores, cpus in core_sets:
            read = [b.tessra, "video", path]
            contenders[("tessra", cores)] = lambda c=cpus: measure.program(read, c)
            contenders[("tessra1", cores)] = lambda c=cpus: measure.program(read, c, ONE_THREAD)
            for mode in ("convert", "pipelined"):
                contenders[(mode, cores)] = (
                    lambda m=mode, c=cpus: measure.program([b.limit, m, path], c))
            contenders[("ffmpeg", cores)] = (
                lambda c=cpus: measure.wall_seconds(_ffmpeg_video(path, None), c))
        goal_shape = (width, height) in CORES_GOAL_SHAPES
        for r in b.rounds(contenders, CORES_ROUNDS_PER_ROUND * b.round_count):
            t = b.table
            for cores, cpus in core_sets:
                on = ", on " + cores
                fps = {key: per(field(r[(key, cores)], "frames"), field(r[(key, cores)], "seconds"))
                       for key in ("tessra", "tessra1", "convert", "pipelined")}
                fps["ffmpeg"] = per(frames, r[("ffmpeg", cores)])
                t.add(8, TESSRA_READ + on, name, "fps", fps["tessra"])
                t.add(8, TESSRA_ONE_THREAD_READ + on, name, "fps", fps["tessra1"])
                t.add(8, LIMIT_CONVERT + on, name, "fps", fps["convert"])
                t.add(8, LIMIT_PIPELINED + on, name, "fps", fps["pipelined"])
                t.add(8, FFMPEG_DEFAULT + on, name, "fps", fps["ffmpeg"])
                several = len(cpus) > 1
                t.add(8, "ratio tessra / limit with conversion" + on, name, "×",
                      ratio(fps["tessra"], fps["convert"]), 2,
                      Goal("≥ 1.2×", at_least=1.2) if several and goal_shape else None)
                t.add(8, "ratio tessra / tessra TESSRA_THREADS=1" + on, name, "×",
                      ratio(fps["tessra"], fps["tessra1"]), 2,
                      Goal("≥ 1.1×", at_least=1.1) if several and goal_shape else None)
                t.add(8, "ratio pipelined limit / limit with conversion" + on, name, "×",
                      ratio(fps["pipelined"], fps["convert"]), 2)
                t.add(8, "ratio tessra / ffmpeg (default threads)" + on, name, "×",
                      ratio(fps["tessra"], fps["ffmpeg"]), 2)
        for cores, cpus in core_sets:
            _sequential_exactness(b, 8, name, path, cpus, where=", on " + cores)
