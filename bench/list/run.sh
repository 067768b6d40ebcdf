#!/bin/sh
# LIST -r against the bare walker (bench/list/walker.cpp) and the parallel walker
# (bench/list/parallel_walker.cpp, 16 and 64 threads) over the same trees: warm, cold, behind
# 0.5 ms of latency per request, and -Csv/-Json; see bench/README.md.
#
#   bench/list/run.sh [WORK_DIRECTORY] [measure.py options]
#
# WORK_DIRECTORY (default /tmp/sorbatix-bench) keeps the trees for the next run (tree10k,
# tree50k, tree200k: about 6.5 GiB of disk, 10 GiB with the cold images; with BENCH_LARGE=1
# also tree1m, a million small files in albums, and tree100kflat, 100,000 small files in one
# directory: 6 GiB more, and about 6 GiB of page cache for tree1m warm). Cold runs drop the
# page cache and remount a loop-mounted ext4 image of the tree (root); the latency runs mount
# bench/list/slowfs.cpp (FUSE). Needs cmake, g++, python3, pkg-config and libfuse3-dev, fuse3.
set -eu
cd "$(dirname "$0")/../.."
work=${1:-/tmp/sorbatix-bench}
[ $# -gt 0 ] && shift
build=$work/build
mkdir -p "$work"

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DSORBATIX_TESTS=OFF \
  -DSORBATIX_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target sorbatix bench_walker \
  bench_parallel_walker >/dev/null
slowfs=""
if cmake --build "$build" --target bench_slowfs >/dev/null 2>&1; then
  slowfs=$build/bench/bench_slowfs
fi

plans="10k:10000: 50k:50000: 200k:200000:"
[ "${BENCH_LARGE:-0}" = 1 ] && plans="$plans 1m:1000000:--compact 100kflat:100000:--compact,--flat"
for plan in $plans; do
  name=${plan%%:*}
  rest=${plan#*:}
  tree=$work/tree$name
  if [ ! -f "$tree/.complete" ]; then
    rm -rf "$tree"
    # shellcheck disable=SC2046
    python3 bench/list/make_tree.py "$tree" "${rest%%:*}" $(echo "${rest#*:}" | tr , ' ')
  fi
done

exec python3 bench/list/measure.py --work "$work" --sorbatix "$build/sorbatix" \
  --walker "$build/bench/bench_walker" \
  --parallel-walker "$build/bench/bench_parallel_walker" ${slowfs:+--slowfs "$slowfs"} "$@"
