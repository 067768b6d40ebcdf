#!/bin/sh
# MP3TOWAV of a 1 GiB MP3 file against dd bs=16k conv=fsync and cp + sync -f, the durable
# copies it should match, in paired rounds; see bench/README.md.
#
#   bench/mp3towav/run.sh [path/to/sorbatix] [measure.py options]
#
# Without a program a Release build is made in build-bench/. The files go to a fresh
# directory below BENCH_DIR (default /tmp, which should be on the disk to be measured and
# hold 2.5 GiB), removed at the end. ROUNDS (default 5): rounds of paired runs.
set -eu
cd "$(dirname "$0")/../.."
if [ $# -ge 1 ] && [ "${1#-}" = "$1" ]; then
  sorbatix=$(realpath "$1")
  shift
else
  cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DSORBATIX_TESTS=OFF >/dev/null
  cmake --build build-bench -j"$(nproc)" --target sorbatix >/dev/null
  sorbatix=$(pwd)/build-bench/sorbatix
fi
exec python3 bench/mp3towav/measure.py --sorbatix "$sorbatix" \
  --directory "${BENCH_DIR:-/tmp}" --rounds "${ROUNDS:-5}" "$@"
