#!/bin/sh
# LIST -Csv and -Json (the tag fields read with TagLib) against the plain LIST -r of the same
# tree, and exiftool -csv over it; warm page cache, paired rounds (see bench/README.md).
#
#   bench/list/records.sh [WORK_DIRECTORY] [ROUNDS]     (defaults /tmp/sorbatix-bench, 7)
#
# The tree is tree10k of bench/list/make_tree.py (kept in WORK_DIRECTORY, shared with
# bench/list/run.sh): every MP3 file has an ID3v2.3 tag in front (one in five with a picture of
# 20 to 60 KiB) and an ID3v1 tag. Each round runs every command once, the order turning from
# round to round; a command's figure is the median over the rounds of its time divided by the
# time of LIST -r in the same round (the fastest and slowest rounds and the lowest and highest
# ratios beside it: the machine may be shared). exiftool runs once (about 15 s).
# Needs cmake, g++, pkg-config, libtag1-dev, python3 and exiftool (libimage-exiftool-perl).
set -eu
cd "$(dirname "$0")/../.."
work=${1:-/tmp/sorbatix-bench}
rounds=${2:-7}
build=$work/build-records
mkdir -p "$work"

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DSORBATIX_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target sorbatix >/dev/null
tree=$work/tree10k
if [ ! -f "$tree/.complete" ]; then
  rm -rf "$tree"
  python3 bench/list/make_tree.py "$tree" 10000
fi

exec python3 - "$build/sorbatix" "$tree" "$work" "$rounds" <<'EOF'
import os, shutil, statistics, subprocess, sys, time

sorbatix, tree, work, rounds = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
out = lambda name: os.path.join(work, name)
commands = [
    ("LIST -r", [sorbatix, "LIST", tree + "/", out("out.lst"), "-r"]),
    ("LIST -r -Csv", [sorbatix, "LIST", tree + "/", out("out.csv"), "-r", "-Csv"]),
    ("LIST - -r -Csv", [sorbatix, "LIST", tree + "/", "-", "-r", "-Csv"]),
    ("LIST -r -Json", [sorbatix, "LIST", tree + "/", out("out.jsonl"), "-r", "-Json"]),
    ("LIST -r -Exact -Csv", [sorbatix, "LIST", tree + "/", out("out.csv"), "-r", "-Exact", "-Csv"]),
]


def run(argv):
    with open(out("records-stdout.txt"), "wb") as stdout:
        start = time.perf_counter()
        subprocess.run(argv, stdout=stdout, stderr=subprocess.DEVNULL,
                       stdin=subprocess.DEVNULL, check=True)
        return time.perf_counter() - start


for _, argv in commands:  # warm-up: the tree in the page cache
    run(argv)
times = {label: [] for label, _ in commands}
for r in range(rounds):
    turn = commands[r % len(commands):] + commands[:r % len(commands)]
    for label, argv in turn:
        times[label].append(run(argv))
print("tree10k, warm, %d rounds: median time (fastest to slowest round), median ratio to LIST -r"
      " in the same round (lowest to highest)" % rounds)
for label, _ in commands:
    ratios = [t / b for t, b in zip(times[label], times["LIST -r"])]
    print("  %-20s %8.1f ms (%5.1f to %5.1f)  %6.2f x (%4.2f to %4.2f)"
          % (label, statistics.median(times[label]) * 1000, min(times[label]) * 1000,
             max(times[label]) * 1000, statistics.median(ratios), min(ratios), max(ratios)))
if shutil.which("exiftool"):
    argv = ["exiftool", "-csv", "-r", "-q", "-q", "-Artist", "-Title", "-Album", "-AudioBitrate",
            "-SampleRate", "-Duration", tree]
    with open(out("exiftool.csv"), "wb") as stdout:
        start = time.perf_counter()
        subprocess.run(argv, stdout=stdout, stderr=subprocess.DEVNULL)
        seconds = time.perf_counter() - start
    base = statistics.median(times["LIST -r"])
    print("  %-20s %8.1f ms  %6.2f x   (one run)" % ("exiftool -csv", seconds * 1000,
                                                   seconds / base))
EOF
