#!/bin/sh
# What hearing the audio costs -Check: LIST -r -Check with decoding against the same program
# built with -DSORBATIX_BENCH_NO_DECODING=ON (the probe hears nothing; everything else alike),
# both Release builds of this checkout, warm, over bench/list's 10k tree; ROUNDS rounds
# (default 5), each taking the two in turn, with the machine's load average before each; the
# wall time by the monotonic clock, the user and system time of the run by wait4. With BASE=
# another checkout (a git worktree of the commit to compare with), its two builds are taken
# in the same rounds too, and the user time with decoding is compared round by round.
#
#   bench/audiocheck/speed.sh [TREE] [WORK_DIRECTORY]
#   BASE=/path/to/other/checkout bench/audiocheck/speed.sh [TREE] [WORK_DIRECTORY]
#
# TREE defaults to /work/bench-trees/tree10k (bench/list/make_tree.py TREE 10000 makes one;
# bench/audiocheck/make_long.sh makes 200 files of four minutes of real frames);
# WORK_DIRECTORY (default /tmp/sorbatix-bench-heard) holds the two builds and the listings.
# SORBATIX_READERS, when set, is passed on. The goal: with decoding within 2 x without.
set -eu
cd "$(dirname "$0")/../.."
tree=${1:-/work/bench-trees/tree10k}
work=${2:-/tmp/sorbatix-bench-heard}
rounds=${ROUNDS:-5}
mkdir -p "$work"
build() { # SOURCE NAME
  for kind in decode silent; do
    flag=OFF
    [ "$kind" = silent ] && flag=ON
    cmake -S "$1" -B "$work/build-$2$kind" -DCMAKE_BUILD_TYPE=Release -DSORBATIX_TESTS=OFF \
      -DSORBATIX_BENCH_NO_DECODING=$flag >/dev/null
    cmake --build "$work/build-$2$kind" -j8 --target sorbatix >/dev/null
  done
}
build . ""
kinds="decode silent"
if [ -n "${BASE:-}" ]; then
  build "$BASE" base-
  kinds="$kinds base-decode base-silent"
fi
python3 - "$tree" "$work" "$rounds" $kinds <<'PY'
import os
import statistics
import subprocess
import sys
import time

tree, work, rounds, kinds = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4:]


def run(kind):
    # Wall time by the monotonic clock, user and system time of the child by wait4.
    load = float(open("/proc/loadavg").read().split()[0])
    start = time.perf_counter()
    child = subprocess.Popen([f"{work}/build-{kind}/sorbatix", "LIST", tree,
                              f"{work}/list-{kind}.txt", "-r", "-Check"],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    if status != 0:
        sys.exit(f"{kind}: LIST ended with status {status}")
    return wall, usage.ru_utime, usage.ru_stime, load


for kind in kinds:
    run(kind)  # warm: every file read once by each
by = {kind: [] for kind in kinds}
for _ in range(rounds):
    for kind in kinds:
        by[kind].append(run(kind))
pairs = [("decode", "silent")] + ([("base-decode", "base-silent")] if "base-decode" in by else [])
for d_kind, s_kind in pairs:
    name = "this checkout" if d_kind == "decode" else "the base"
    print(f"== {name}")
    print("round  with decoding: wall user sys (load)   without: wall user sys (load)"
          "   ratio wall  ratio user")
    walls, users = [], []
    for i, (d, s) in enumerate(zip(by[d_kind], by[s_kind]), 1):
        walls.append(d[0] / s[0])
        users.append(d[1] / s[1])
        print(f"{i:5}  {d[0]:6.3f} {d[1]:6.2f} {d[2]:5.2f} ({d[3]:5.2f})"
              f"        {s[0]:6.3f} {s[1]:6.2f} {s[2]:5.2f} ({s[3]:5.2f})"
              f"        {walls[-1]:5.2f}       {users[-1]:5.2f}")
    for kind, label in ((d_kind, "with decoding"), (s_kind, "without")):
        print(f"{label}: median wall {statistics.median(v[0] for v in by[kind]):.3f} s, "
              f"user {statistics.median(v[1] for v in by[kind]):.2f} s")
    print(f"ratio of the rounds' walls: median {statistics.median(walls):.2f}, "
          f"{min(walls):.2f} to {max(walls):.2f} (goal <= 2); of their user times: median "
          f"{statistics.median(users):.2f}, {min(users):.2f} to {max(users):.2f}")
if "base-decode" in by:
    change = [d[1] / b[1] for d, b in zip(by["decode"], by["base-decode"])]
    print(f"user time with decoding, this checkout over the base, round by round: median "
          f"{statistics.median(change):.3f}, {min(change):.3f} to {max(change):.3f}")
PY
