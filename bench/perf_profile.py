"""Where the time of a tessra read goes, from a perf profile with call
graphs. Each sample is charged to the innermost frame of its stack that
is not in the C library, the loader or the kernel, so that a memcpy or a
page fault counts for the code that asked for it: the library's own code
(src/), the runtime's own code (runtimes/), one of the FFmpeg libraries,
or the host program."""

import collections
import glob
import os
import subprocess

# The shared objects a sample passes through on its way to its caller.
PASS_THROUGH = ("libc.so", "libstdc++.so", "libm.so", "libgcc_s.so", "ld-linux", "[kernel", "[vdso")

FFMPEG_PARTS = [
    ("libavcodec", "decoding (libavcodec)"),
    ("libswscale", "conversion (libswscale)"),
    ("libswresample", "audio conversion (libswresample)"),
    ("libavformat", "demuxing (libavformat)"),
    ("libavutil", "FFmpeg utilities (libavutil)"),
]

LIBRARY = "library's own code (src/)"
RUNTIME = "runtime's own code (runtimes/)"
HOST = "host (the bench program)"
OTHER = "other (kernel, C library, unresolved)"

CATEGORIES = [LIBRARY, RUNTIME] + [name for _, name in FFMPEG_PARTS] + [HOST, OTHER]


def project_objects(library):
    """The shared objects built beside libtessra.so, the library itself
    and any runtime built as its own object."""
    folder = os.path.dirname(os.path.realpath(library))
    found = {os.path.realpath(library)}
    pattern = os.path.join(folder, "**", "*.so")
    found.update(os.path.realpath(p) for p in glob.glob(pattern, recursive=True))
    return sorted(found)


def _source_files(shared_object):
    """Maps each function symbol of a project binary to its source file."""
    listing = subprocess.run(
        ["nm", "-l", "--defined-only", shared_object], capture_output=True, text=True, check=True
    ).stdout
    files = {}
    for line in listing.splitlines():
        fields = line.split(None, 2)
        if len(fields) == 3 and fields[1] in "tTwW" and "\t" in fields[2]:
            symbol, place = fields[2].split("\t", 1)
            files[symbol] = place.rsplit(":", 1)[0]
        elif len(fields) == 3 and fields[1] in "tTwW":
            files[fields[2]] = ""
    return files


def _category(symbol, shared_object, project_objects, host):
    shared_object = os.path.realpath(shared_object)
    if shared_object == host:
        return HOST
    for name, sources in project_objects.items():
        if shared_object == name:
            source = sources.get(symbol, "")
            if "/runtimes/" in source:
                return RUNTIME
            if "/src/" in source:
                return LIBRARY
            # A symbol without a source line (a thunk, a stripped helper)
            # counts for the library it lies in.
            return RUNTIME if "runtime" in os.path.basename(name) else LIBRARY
    base = os.path.basename(shared_object)
    for part, label in FFMPEG_PARTS:
        if base.startswith(part):
            return label
    return None


def _stacks(perf_data):
    """Yields each sample's frames, innermost first, as (symbol, object)."""
    script = subprocess.run(
        ["perf", "script", "-i", perf_data, "-F", "ip,sym,dso", "--no-demangle", "--no-inline"],
        capture_output=True,
        text=True,
        check=True,
    ).stdout
    frames = []
    for line in script.splitlines():
        line = line.strip()
        if not line:
            if frames:
                yield frames
            frames = []
            continue
        # "ADDRESS SYMBOL (OBJECT)"
        if not line.endswith(")") or " (" not in line:
            continue
        head, shared_object = line[:-1].rsplit(" (", 1)
        parts = head.split(None, 1)
        symbol = parts[1] if len(parts) == 2 else "[unknown]"
        frames.append((symbol, shared_object))
    if frames:
        yield frames


def profile(command, perf_data, project_objects, host):
    """Runs command under perf and returns {category: share of samples}."""
    subprocess.run(
        ["perf", "record", "-q", "-F", "250", "--call-graph", "dwarf,16384", "-o", perf_data, "--"]
        + command,
        check=True,
        stdout=subprocess.DEVNULL,
    )
    sources = {name: _source_files(name) for name in project_objects}
    host = os.path.realpath(host)
    counts = collections.Counter()
    for frames in _stacks(perf_data):
        charged = OTHER
        for symbol, shared_object in frames:
            if shared_object.startswith(PASS_THROUGH) or os.path.basename(shared_object).startswith(
                PASS_THROUGH
            ):
                continue
            charged = _category(symbol, shared_object, sources, host) or OTHER
            break
        counts[charged] += 1
    total = sum(counts.values())
    if total == 0:
        return {}
    return {category: counts[category] / total for category in CATEGORIES}
