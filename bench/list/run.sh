#!/bin/sh
# LIST -r against the bare walker (bench/list/walker.cpp) and mp3info over the same trees:
# warm, cold and behind 0.5 ms of latency per request; see bench/README.md.
#
#   bench/list/run.sh [WORK_DIRECTORY] [measure.py options]
#
# WORK_DIRECTORY (default /tmp/sorbatix-bench) keeps the trees for the next run (tree10k,
# tree50k, tree200k: about 6.5 GiB of disk, 10 GiB with the cold images). Cold runs drop the
# page cache (root) or, where that is refused, remount a loop-mounted ext4 image of the tree
# (root); the latency runs mount bench/list/slowfs.cpp (FUSE). Needs cmake, g++, python3,
# pkg-config and libfuse3-dev, fuse3, mp3info.
set -eu
cd "$(dirname "$0")/../.."
work=${1:-/tmp/sorbatix-bench}
[ $# -gt 0 ] && shift
build=$work/build
mkdir -p "$work"

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DSORBATIX_TESTS=OFF \
  -DSORBATIX_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target sorbatix bench_walker >/dev/null
slowfs=""
if cmake --build "$build" --target bench_slowfs >/dev/null 2>&1; then
  slowfs=$build/bench/bench_slowfs
fi

for plan in 10k:10000 50k:50000 200k:200000; do
  tree=$work/tree${plan%%:*}
  if [ ! -f "$tree/.complete" ]; then
    rm -rf "$tree"
    python3 bench/list/make_tree.py "$tree" "${plan#*:}"
  fi
done

exec python3 bench/list/measure.py --work "$work" --sorbatix "$build/sorbatix" \
  --walker "$build/bench/bench_walker" ${slowfs:+--slowfs "$slowfs"} "$@"
