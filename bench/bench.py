"""bench/run's second half: makes the files, runs the figures and prints
the table. bench/run builds the programs and calls this with their
folder; run bench/run, not this."""

import argparse
import os
import platform
import subprocess
import sys
import time

import figures
import media
import measure
from table import Table

FIGURES = {
    "1": figures.sequential_video,
    "2": figures.opening,
    "3": figures.random_access,
    "4": figures.audio,
    "5": figures.writing,
    "6": figures.memory,
    "7": figures.time_shares,
    "8": figures.cores,
}


def arguments():
    parser = argparse.ArgumentParser(prog="bench/run")
    parser.add_argument("--programs", required=True, help="folder of the bench programs")
    parser.add_argument("--library", required=True, help="the libtessra.so they use")
    parser.add_argument("--dir", required=True, help="scratch folder for the files")
    parser.add_argument("--quick", action="store_true", help="short files, two rounds")
    parser.add_argument("--rounds", type=int, help="rounds of each pair (default 5, quick 2)")
    parser.add_argument("--only", default="12345678", help="figures to run, e.g. 13")
    args = parser.parse_args()
    if args.rounds is None:
        args.rounds = 2 if args.quick else 5
    if args.rounds < 1:
        parser.error("--rounds must be at least 1")
    return args


def machine():
    cores = os.cpu_count()
    try:
        with open("/proc/cpuinfo") as f:
            model = next(line.split(":", 1)[1].strip() for line in f if line.startswith("model name"))
    except (OSError, StopIteration):
        model = platform.processor() or "unknown CPU"
    ffmpeg = subprocess.run(["ffmpeg", "-version"], capture_output=True, text=True).stdout
    ffmpeg = " ".join(ffmpeg.split()[:3:2]) if ffmpeg else "ffmpeg"
    return "%d cores (nproc), %s; %s" % (cores, model, ffmpeg)


def main():
    args = arguments()
    long_seconds = (60, 180) if args.quick else (600, 3600)
    files = media.Files(args.dir, long_seconds)
    table = Table()
    bench = figures.Bench(args.programs, args.library, files, table, args.rounds, long_seconds)
    failures = []
    started, load_before = time.monotonic(), os.getloadavg()[0]
    for key in sorted(set(args.only)):
        if key not in FIGURES:
            sys.exit("bench/run: no figure %s" % key)
        if key == "7" and subprocess.run(["sh", "-c", "command -v perf"],
                                         capture_output=True).returncode != 0:
            failures.append("7: perf is not installed (linux-perf)")
            continue
        try:
            FIGURES[key](bench)
        except (measure.Failed, subprocess.CalledProcessError, RuntimeError) as error:
            bench.failures.append(str(error))
        for failure in bench.failures:
            media.log("figure %s: %s" % (key, failure))
            failures.append("%s: %s" % (key, " ".join(failure.split())))
        bench.failures.clear()
    # The machine may be shared: its load says how busy it was besides.
    load = "load average %.1f at the start, %.1f at the end" % (load_before, os.getloadavg()[0])
    minutes = (time.monotonic() - started) / 60
    summary = ("Machine: %s; %s. Rounds: %d (%d for the 10- and 60-minute files and for opening)"
               "%s. The run took %.0f minutes.\n"
               % (machine(), load, bench.round_count, bench.long_rounds,
                  ", quick files" if args.quick else "", minutes))
    print(summary)
    print(table.markdown())
    if failures:
        print("\nNot measured:")
        for failure in failures:
            print("- figure " + failure)
    with open(os.path.join(args.dir, "results.md"), "w") as f:
        f.write(summary + "\n" + table.markdown() + "\n")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
