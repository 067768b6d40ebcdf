#!/bin/sh
# LIST -Csv and -Json (the tag fields read with TagLib) against the plain LIST -r of the same
# tree, and exiftool -csv over it; warm page cache, paired rounds (see bench/README.md).
#
#   bench/list/records.sh [WORK_DIRECTORY] [ROUNDS] [TREE]  (defaults /tmp/sorbatix-bench, 7, tree10k)
#
# TREE: tree10k of bench/list/make_tree.py (kept in WORK_DIRECTORY, shared with
# bench/list/run.sh): every MP3 file has an ID3v2.3 tag in front (one in five with a picture
# of 20 to 60 KiB) and an ID3v1 tag; or mixed10k, made here from it: every second MP3 file
# replaced by a FLAC, Opus or M4A file of tests/data/audio (2 : 1 : 1), which plain LIST does
# not open and the records read with TagLib. Each round runs every command once through
# "sh -c" (as a shell, make or cron starts LIST, with a descriptor table of 64 slots), the order
# turning from round to round; a command's figure is the median over the rounds of its time
# divided by the time of LIST -r in the same round (the fastest and slowest rounds and the
# lowest and highest ratios beside it: the machine may be shared), with the load average of
# the rounds. exiftool runs once (about 15 s). With OTHER=path/to/sorbatix the same commands
# of that build run in the same rounds too, its ratios to its own LIST -r and to this build's.
# Needs cmake, g++, pkg-config, libtag1-dev, python3 and exiftool (libimage-exiftool-perl).
set -eu
cd "$(dirname "$0")/../.."
work=${1:-/tmp/sorbatix-bench}
rounds=${2:-7}
which=${3:-tree10k}
build=$work/build-records
mkdir -p "$work"

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DSORBATIX_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target sorbatix >/dev/null
tree=$work/tree10k
if [ ! -f "$tree/.complete" ]; then
  rm -rf "$tree"
  python3 bench/list/make_tree.py "$tree" 10000
fi
if [ "$which" = mixed10k ]; then
  mixed=$work/mixed10k
  if [ ! -f "$mixed/.complete" ]; then
    rm -rf "$mixed"
    python3 - "$tree" "$mixed" tests/data/audio <<'EOF_MIXED'
import os, shutil, sys
tree, mixed, fixtures = sys.argv[1:4]
shutil.copytree(tree, mixed, copy_function=os.link)  # the tree's files shared, not copied
mp3s = sorted(os.path.join(d, n) for d, _, names in os.walk(mixed) for n in names
              if n.endswith(".mp3"))
kinds = [("tagged.flac", ".flac"), ("tagged.opus", ".opus"), ("tagged.flac", ".flac"),
         ("tagged.m4a", ".m4a")]
for i, path in enumerate(mp3s):
    if i % 2 == 1:
        fixture, extension = kinds[(i // 2) % len(kinds)]
        os.unlink(path)
        shutil.copyfile(os.path.join(fixtures, fixture), path[:-4] + extension)
open(os.path.join(mixed, ".complete"), "w").close()
EOF_MIXED
  fi
  tree=$mixed
elif [ "$which" != tree10k ]; then
  echo "records.sh: TREE is tree10k or mixed10k" >&2
  exit 2
fi

exec python3 - "$build/sorbatix" "$tree" "$work" "$rounds" "$which" "${OTHER:-}" <<'EOF'
import os, shlex, shutil, statistics, subprocess, sys, time

sorbatix, tree, work, rounds, which, other = sys.argv[1:7]
rounds = int(rounds)
out = lambda name: os.path.join(work, name)


def commands_of(program, tag):
    return [
        (tag + "LIST -r", [program, "LIST", tree + "/", out(tag + "out.lst"), "-r"]),
        (tag + "LIST -r -Csv", [program, "LIST", tree + "/", out(tag + "out.csv"), "-r", "-Csv"]),
        (tag + "LIST - -r -Csv", [program, "LIST", tree + "/", "-", "-r", "-Csv"]),
        (tag + "LIST -r -Json", [program, "LIST", tree + "/", out(tag + "out.jsonl"), "-r",
                                 "-Json"]),
        (tag + "LIST -r -Exact -Csv", [program, "LIST", tree + "/", out(tag + "out.csv"), "-r",
                                       "-Exact", "-Csv"]),
    ]


commands = commands_of(sorbatix, "")
if other:
    commands += commands_of(os.path.realpath(other), "other: ")


def run(argv):
    shell = ["/bin/sh", "-c", " ".join(shlex.quote(a) for a in argv)]
    with open(out("records-stdout.txt"), "wb") as stdout:
        start = time.perf_counter()
        subprocess.run(shell, stdout=stdout, stderr=subprocess.DEVNULL,
                       stdin=subprocess.DEVNULL, check=True, close_fds=True)
        return time.perf_counter() - start


def load():
    with open("/proc/loadavg") as text:
        return float(text.read().split()[0])


for _, argv in commands:  # warm-up: the tree in the page cache
    run(argv)
times = {label: [] for label, _ in commands}
loads = []
for r in range(rounds):
    loads.append(load())
    turn = commands[r % len(commands):] + commands[:r % len(commands)]
    for label, argv in turn:
        times[label].append(run(argv))
print("%s, warm, through sh -c, %d rounds, load %.1f (%.1f to %.1f): median time (fastest to"
      " slowest round), median ratio to LIST -r in the same round (lowest to highest)"
      % (which, rounds, statistics.median(loads), min(loads), max(loads)))
for label, _ in commands:
    tag = "other: " if label.startswith("other: ") else ""
    ratios = [t / b for t, b in zip(times[label], times[tag + "LIST -r"])]
    line = "  %-27s %8.1f ms (%5.1f to %5.1f)  %6.2f x (%4.2f to %4.2f)" % (
        label, statistics.median(times[label]) * 1000, min(times[label]) * 1000,
        max(times[label]) * 1000, statistics.median(ratios), min(ratios), max(ratios))
    if tag:
        to_this = [t / b for t, b in zip(times[label], times["LIST -r"])]
        line += "  %5.2f x this build's LIST -r" % statistics.median(to_this)
    print(line)
if shutil.which("exiftool"):
    argv = ["exiftool", "-csv", "-r", "-q", "-q", "-Artist", "-Title", "-Album", "-AudioBitrate",
            "-SampleRate", "-Duration", tree]
    with open(out("exiftool.csv"), "wb") as stdout:
        start = time.perf_counter()
        subprocess.run(argv, stdout=stdout, stderr=subprocess.DEVNULL)
        seconds = time.perf_counter() - start
    base = statistics.median(times["LIST -r"])
    print("  %-27s %8.1f ms  %6.2f x   (one run)" % ("exiftool -csv", seconds * 1000,
                                                    seconds / base))
EOF
