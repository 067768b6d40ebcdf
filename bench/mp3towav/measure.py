#!/usr/bin/env python3
"""MP3TOWAV of a 1 GiB MP3 file against the durable copies it should match, in paired rounds.

    measure.py --sorbatix PATH [--directory DIR] [--rounds N] [--size BYTES]

Each round runs, one after the other (the order turns from round to round), from the same
state (the input in the page cache, the previous output deleted and everything flushed):

  - dd if=IN of=OUT bs=16k conv=fsync   (the copy loop's old block size, flushed at the end)
  - cp IN OUT && sync -f OUT             (the durable copy)
  - sorbatix MP3TOWAV IN -Target=DIR     (flushes its output before the rename)
  - cp IN OUT                            (no flush: what the page cache alone takes)

A figure is the median over the rounds of the other command's time divided by MP3TOWAV's
time in the same round: above 1, MP3TOWAV is faster. The output is checked once: the input's
bytes behind the 72-byte header. Raw figures go to DIR/results.json.
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.join(HERE, "..", "..", "tests", "data", "stereo-128k-44100.mp3")


def make_input(path, size):
    """Whole frames of the test file repeated, cut to size bytes."""
    with open(SOURCE, "rb") as source:
        frames = source.read()
    block = frames * max(1, (1 << 20) // len(frames))
    with open(path, "wb") as out:
        left = size
        while left > 0:
            out.write(block[:left])
            left -= min(left, len(block))


def run(argv, shell=False):
    with open(os.devnull, "wb") as null:
        start = time.perf_counter()
        process = subprocess.Popen(argv, stdout=null, stderr=subprocess.PIPE,
                                   stdin=subprocess.DEVNULL, shell=shell)
        _, errors = process.communicate()
        seconds = time.perf_counter() - start
    if process.returncode != 0:
        raise RuntimeError("%s failed: %s" % (argv, errors.decode(errors="replace")))
    return seconds


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sorbatix", required=True)
    parser.add_argument("--directory", default=os.environ.get("BENCH_DIR", "/tmp"))
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--size", type=int, default=1 << 30)
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="sorbatix-mp3towav.", dir=args.directory)
    try:
        source = os.path.join(work, "big.mp3")
        out_dir = os.path.join(work, "out")
        os.mkdir(out_dir)
        output = os.path.join(out_dir, "big.wav")
        make_input(source, args.size)
        sorbatix = os.path.abspath(args.sorbatix)
        commands = [
            ("dd bs=16k conv=fsync", ["dd", "if=" + source, "of=" + output, "bs=16k",
                                      "conv=fsync"], False),
            ("cp + sync -f", 'cp "%s" "%s" && sync -f "%s"' % (source, output, output), True),
            ("MP3TOWAV", [sorbatix, "MP3TOWAV", source, "-Target=" + out_dir], False),
            ("cp (no flush)", ["cp", source, output], False),
        ]
        times = {label: [] for label, *_ in commands}
        checked = False
        for r in range(args.rounds):
            turn = commands[r % len(commands):] + commands[:r % len(commands)]
            for label, argv, shell in turn:
                for name in os.listdir(out_dir):
                    os.unlink(os.path.join(out_dir, name))
                subprocess.check_call(["cat", source], stdout=subprocess.DEVNULL)
                os.sync()
                times[label].append(run(argv, shell))
                if label == "MP3TOWAV" and not checked:
                    with open(output, "rb") as wav, open(source, "rb") as mp3:
                        header = wav.read(72)
                        if header[:4] != b"RIFF" or int.from_bytes(header[68:72], "little") \
                                != args.size:
                            sys.exit("unexpected WAV header")
                        while True:
                            a = wav.read(1 << 20)
                            b = mp3.read(1 << 20)
                            if a != b:
                                sys.exit("the WAV data differs from the input")
                            if not a:
                                break
                    checked = True
            print("  round %d: %s" % (r + 1, ", ".join(
                "%s %.3f s" % (label, times[label][-1]) for label, *_ in commands)),
                file=sys.stderr, flush=True)
        rows = []
        for label, *_ in commands:
            ratios = [t / s for t, s in zip(times[label], times["MP3TOWAV"])]
            rows.append({"command": label, "median_seconds": statistics.median(times[label]),
                         "speed_of_mp3towav": statistics.median(ratios), "ratios": ratios,
                         "seconds": times[label]})
        with open(os.path.join(args.directory, "sorbatix-mp3towav-results.json"), "w") as out:
            json.dump(rows, out, indent=1)
        mib = args.size / (1 << 20)
        print("| command | median time | MiB/s | MP3TOWAV's speed against it |")
        print("|---|---|---|---|")
        for row in rows:
            print("| %s | %.3f s | %.0f | %.3f x |" % (row["command"], row["median_seconds"],
                                                      mib / row["median_seconds"],
                                                      row["speed_of_mp3towav"]))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
