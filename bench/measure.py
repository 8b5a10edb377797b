"""Running the contenders: the bench programs, which report key=value
lines, and the ffmpeg commands, timed from outside."""

import os
import subprocess
import time


class Failed(RuntimeError):
    pass


def _pinned(cpus):
    return None if cpus is None else (lambda: os.sched_setaffinity(0, cpus))


def _environment(env):
    return None if not env else dict(os.environ, **env)


def program(command, cpus=None, env=None):
    """Runs a bench program and returns its report as {key: float}; with
    cpus (a set of CPU numbers) the program runs on those CPUs only, with
    env (a dict) in the environment besides the run's own."""
    done = subprocess.run(command, capture_output=True, text=True, preexec_fn=_pinned(cpus),
                          env=_environment(env))
    if done.returncode != 0:
        raise Failed("%s failed:\n%s" % (" ".join(command), done.stderr.strip()))
    values = {}
    for line in done.stdout.splitlines():
        key, _, value = line.partition("=")
        if value:
            values[key] = float(value)
    return values


def wall_seconds(command, cpus=None):
    """Runs a command, its output discarded, and returns its wall time;
    with cpus, on those CPUs only."""
    start = time.perf_counter()
    done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                          preexec_fn=_pinned(cpus))
    seconds = time.perf_counter() - start
    if done.returncode != 0:
        raise Failed("%s failed:\n%s" % (" ".join(command), done.stderr.strip()))
    return seconds


def rounds(contenders, count, failures):
    """Runs the contenders back to back, count rounds, the order turned
    round every other round so that neither side always goes first.
    contenders maps a name to a callable; yields {name: result} per round.
    A contender that fails is None from then on, its first failure added
    to failures, and the others go on."""
    names = list(contenders)
    failed = set()
    for number in range(count):
        order = names if number % 2 == 0 else list(reversed(names))
        results = {}
        for name in order:
            results[name] = None
            if name in failed:
                continue
            try:
                results[name] = contenders[name]()
            except (Failed, OSError) as error:
                failed.add(name)
                failures.append(str(error))
        yield results


def per(count, seconds, scale=1.0):
    """count / seconds × scale, or None when either side is missing."""
    if count is None or seconds is None or seconds <= 0:
        return None
    return scale * count / seconds


def scaled(value, factor):
    return None if value is None else value * factor


def ratio(a, b):
    if a is None or b is None or b == 0:
        return None
    return a / b


def field(result, key):
    return None if result is None else result.get(key)


def seek_indices(count, frames, seed):
    """count frame indices in [0, frames), from a fixed-seed splitmix64 so
    that every run and every machine seeks to the same frames."""
    state = seed
    indices = []
    mask = (1 << 64) - 1
    for _ in range(count):
        state = (state + 0x9E3779B97F4A7C15) & mask
        z = state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & mask
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & mask
        z ^= z >> 31
        indices.append(z % frames)
    return indices


def identical_share(hash_lines, reference):
    """Share of "INDEX HASH" lines whose hash is the reference's at INDEX."""
    if not hash_lines:
        return 0.0
    same = 0
    for line in hash_lines:
        index, value = line.split()
        index = int(index)
        if index < len(reference) and reference[index] == value:
            same += 1
    return same / len(hash_lines)
