#!/bin/sh
# MP3TOWAV throughput on a 1 GiB MP3, measured in the same run against the bare copies it
# should match: dd with 16 KiB blocks (the block size of the copy loop), cp, and ffmpeg
# rewrapping the same stream into WAV. Also the peak memory of each run.
#
#   bench/mp3towav/run.sh [path/to/sorbatix]
#
# Without an argument a Release build is made in build-bench/. The files go to a fresh
# directory below BENCH_DIR (default /tmp), which must hold about 3 GiB; BENCH_DIR=/dev/shm
# measures the copy alone (a flush costs nothing there). ROUNDS (default 3): runs per tool,
# the best kept.
# MP3TOWAV flushes its output to the disk before the rename, so the dd and cp figures are
# given both plain and with the same flush (conv=fsync, sync -f).
set -eu
cd "$(dirname "$0")/../.."
root=$(pwd)

if [ $# -ge 1 ]; then
  sorbatix=$(realpath "$1")
else
  cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DSORBATIX_TESTS=OFF >/dev/null
  cmake --build build-bench -j2 --target sorbatix >/dev/null
  sorbatix=$root/build-bench/sorbatix
fi
rounds=${ROUNDS:-3}
work=$(mktemp -d "${BENCH_DIR:-/tmp}/sorbatix-bench.XXXXXX")
mkdir -p "$work/out"
trap 'rm -rf "$work"' EXIT

# 1 GiB of real frames: the 16,718-byte test file (whole frames, no tag) doubled 16 times
# gives 65,536 copies, then cut to exactly 1 GiB.
input=$work/big.mp3
cp tests/data/stereo-128k-44100.mp3 "$input"
i=0
while [ $i -lt 16 ]; do
  cat "$input" "$input" >"$work/twice.mp3"
  mv "$work/twice.mp3" "$input"
  i=$((i + 1))
done
truncate -s 1073741824 "$input"
size=$(stat -c %s "$input")
cat "$input" >/dev/null  # into the page cache, so every tool reads from memory

have_time=0
[ -x /usr/bin/time ] && have_time=1

# run NAME COMMAND...: best wall time of $rounds runs and the largest peak RSS.
run() {
  name=$1
  shift
  best=""
  peak=0
  r=0
  while [ $r -lt "$rounds" ]; do
    rm -f "$work/out/"*
    sync
    start=$(date +%s.%N)
    if [ $have_time = 1 ]; then
      /usr/bin/time -f '%M' -o "$work/rss" "$@" >/dev/null 2>"$work/stderr" </dev/null
      rss=$(tail -n 1 "$work/rss")
    else
      "$@" >/dev/null 2>"$work/stderr" </dev/null
      rss=0
    fi
    end=$(date +%s.%N)
    seconds=$(echo "$end - $start" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$seconds < $best" | bc -l)" = 1 ]; then
      best=$seconds
    fi
    [ "$rss" -gt "$peak" ] && peak=$rss
    r=$((r + 1))
  done
  eval "time_$name=$best"
  eval "rss_$name=$peak"
}

run dd dd if="$input" of="$work/out/big.wav" bs=16k
run ddsync dd if="$input" of="$work/out/big.wav" bs=16k conv=fsync
run cp cp "$input" "$work/out/big.wav"
run cpsync sh -c 'cp "$1" "$2" && sync -f "$2"' sh "$input" "$work/out/big.wav"
run ffmpeg ffmpeg -nostdin -loglevel error -y -i "$input" -c:a copy -f wav "$work/out/big.wav"
run sorbatix "$sorbatix" MP3TOWAV "$input" "-Target=$work/out"

out_size=$(stat -c %s "$work/out/big.wav")
[ "$out_size" -eq $((size + 72)) ] || { echo "unexpected output size $out_size" >&2; exit 1; }

mibs() { echo "scale=1; $size / 1048576 / $1" | bc -l; }
ratio() { echo "scale=3; $1 / $time_sorbatix" | bc -l; }

printf 'input: %s bytes (%s)\n' "$size" "$input"
printf '%-28s %9s %10s %12s %10s\n' tool seconds MiB/s 'MP3TOWAV x' 'peak KiB'
for t in dd ddsync cp cpsync ffmpeg sorbatix; do
  eval "s=\$time_$t; m=\$rss_$t"
  case $t in
    dd) label='dd bs=16k' ;;
    ddsync) label='dd bs=16k conv=fsync' ;;
    cp) label='cp' ;;
    cpsync) label='cp + sync -f' ;;
    ffmpeg) label='ffmpeg -c:a copy -f wav' ;;
    sorbatix) label='sorbatix MP3TOWAV' ;;
  esac
  printf '%-28s %9.3f %10s %12s %10s\n' "$label" "$s" "$(mibs "$s")" "$(ratio "$s")" "$m"
done
echo "goals: MP3TOWAV x >= 0.95 against dd bs=16k (same flush), peak memory < 16384 KiB"
