#!/bin/sh
# What hearing the audio costs -Check: LIST -r -Check with decoding against the same program
# built with -DSORBATIX_BENCH_NO_DECODING=ON (the probe hears nothing; everything else alike),
# both Release builds of this checkout, warm, over bench/list's 10k tree; ROUNDS rounds
# (default 5), each taking the two in turn, with the machine's load average before each.
#
#   bench/audiocheck/speed.sh [TREE] [WORK_DIRECTORY]
#
# TREE defaults to /work/bench-trees/tree10k (bench/list/make_tree.py TREE 10000 makes one);
# WORK_DIRECTORY (default /tmp/sorbatix-bench-heard) holds the two builds and the listings.
# SORBATIX_READERS, when set, is passed on. The goal: with decoding within 2 x without.
set -eu
cd "$(dirname "$0")/../.."
tree=${1:-/work/bench-trees/tree10k}
work=${2:-/tmp/sorbatix-bench-heard}
rounds=${ROUNDS:-5}
mkdir -p "$work"
for kind in decode silent; do
  flag=OFF
  [ "$kind" = silent ] && flag=ON
  cmake -S . -B "$work/build-$kind" -DCMAKE_BUILD_TYPE=Release -DSORBATIX_TESTS=OFF \
    -DSORBATIX_BENCH_NO_DECODING=$flag >/dev/null
  cmake --build "$work/build-$kind" -j8 --target sorbatix >/dev/null
done
# Warm: every file read once by each.
for kind in decode silent; do
  "$work/build-$kind/sorbatix" LIST "$tree" "$work/list-$kind.txt" -r -Check >/dev/null 2>&1
done
: >"$work/times"
for round in $(seq "$rounds"); do
  for kind in decode silent; do
    load=$(cut -d' ' -f1 /proc/loadavg)
    /usr/bin/time -f "$kind $round %e %U %S $load" -a -o "$work/times" \
      "$work/build-$kind/sorbatix" LIST "$tree" "$work/list-$kind.txt" -r -Check \
      >/dev/null 2>&1
  done
done
python3 - "$work/times" <<'PY'
import statistics
import sys
rows = [line.split() for line in open(sys.argv[1]) if line.strip()]
by = {}
for kind, rnd, wall, user, sys_, load in rows:
    by.setdefault(kind, {})[int(rnd)] = (float(wall), float(user), float(sys_), float(load))
print("round  with decoding: wall user sys (load)   without: wall user sys (load)   ratio wall")
ratios = []
for rnd in sorted(by["decode"]):
    d, s = by["decode"][rnd], by["silent"][rnd]
    ratios.append(d[0] / s[0])
    print(f"{rnd:5}  {d[0]:6.2f} {d[1]:6.2f} {d[2]:5.2f} ({d[3]:5.2f})"
          f"        {s[0]:6.2f} {s[1]:6.2f} {s[2]:5.2f} ({s[3]:5.2f})        {ratios[-1]:.2f}")
for kind, name in (("decode", "with decoding"), ("silent", "without")):
    walls = [v[0] for v in by[kind].values()]
    users = [v[1] for v in by[kind].values()]
    print(f"{name}: median wall {statistics.median(walls):.2f} s, user {statistics.median(users):.2f} s")
print(f"ratio of the rounds' walls: median {statistics.median(ratios):.2f}, "
      f"{min(ratios):.2f} to {max(ratios):.2f} (goal <= 2)")
PY
