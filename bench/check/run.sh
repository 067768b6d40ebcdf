#!/bin/sh
# LIST -r -Check against a bare parallel read of every byte of the same .mp3 and .wav files
# (bench/check/bare_read.cpp) with the same number of threads, warm (every file in the page
# cache), over bench/list's 10k tree; medians of ROUNDS rounds (default 5), each round taking
# the commands in turn; and the peak memory of LIST -Check (/usr/bin/time). Beside them the
# same bare read with each piece fed to the frame check (bare_read ... frames): the frame
# check's own cost, without the walk, the listing and the audio heard. The load average is
# printed with each set of rounds (the machine may be shared).
#
#   [COLD=1] [ROUNDS=N] [TREES="tree10k frames1g"] bench/check/run.sh [WORK_DIRECTORY] [THREADS]
#
# WORK_DIRECTORY (default /tmp/sorbatix-bench) holds tree10k as bench/list/run.sh makes it
# (sparse files: real frames at both ends, zeros between, so the check walks little) and
# frames1g, made here: 200 files of about 5 MiB of real frames each (tests/data/check/cbr.mp3
# and vbr.mp3 repeated), where the check walks, CRCs and hashes every frame.
set -eu
cd "$(dirname "$0")/../.."
work=${1:-/tmp/sorbatix-bench}
threads=${2:-8}
rounds=${ROUNDS:-5}
build=$work/build
tree=$work/tree10k
mkdir -p "$work"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DSORBATIX_TESTS=OFF \
  -DSORBATIX_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j8 --target sorbatix bench_bare_read >/dev/null
if [ ! -f "$tree/.complete" ]; then
  rm -rf "$tree"
  python3 bench/list/make_tree.py "$tree" 10000
fi
frames=$work/frames1g
if [ ! -f "$frames/.complete" ]; then
  rm -rf "$frames"
  python3 - "$frames" <<'PY'
import os, sys
root = sys.argv[1]
cbr = open("tests/data/check/cbr.mp3", "rb").read()
vbr = open("tests/data/check/vbr.mp3", "rb").read()
for i in range(200):
    info, body = (cbr[:417], cbr[417:]) if i % 2 == 0 else (vbr[:417], vbr[417:])
    os.makedirs(f"{root}/album{i // 10:02d}", exist_ok=True)
    with open(f"{root}/album{i // 10:02d}/track{i:03d}.mp3", "wb") as f:
        f.write(info + body * (5 * 1024 * 1024 // len(body)))
open(f"{root}/.complete", "w").close()
PY
fi
out=$work/check-out
mkdir -p "$out"

now() { date +%s%N; }
# Runs the command, prints its seconds.
timed() {
  start=$(now)
  "$@" >/dev/null 2>&1
  end=$(now)
  echo "$(( (end - start) / 1000000 ))"
}
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

for name in ${TREES:-tree10k frames1g}; do
  t=$work/$name
  # Warm: every byte in the page cache first.
  "$build/bench/bench_bare_read" "$threads" "$t" >/dev/null
  : >"$out/bare"; : >"$out/frames"; : >"$out/check"; : >"$out/plain"
  load_before=$(cut -d' ' -f1 /proc/loadavg)
  for _ in $(seq "$rounds"); do
    timed "$build/bench/bench_bare_read" "$threads" "$t" >>"$out/bare"
    timed "$build/bench/bench_bare_read" "$threads" "$t" frames >>"$out/frames"
    SORBATIX_READERS=$threads timed "$build/sorbatix" LIST "$t" "$out/list.txt" -r -Check \
      >>"$out/check"
    SORBATIX_READERS=$threads timed "$build/sorbatix" LIST "$t" "$out/list.txt" -r >>"$out/plain"
  done
  paste "$out/bare" "$out/check" | awk '{print $2 / $1}' >"$out/ratios"
  paste "$out/bare" "$out/frames" | awk '{print $2 / $1}' >"$out/frame-ratios"
  echo "$(basename "$t"), warm, $threads threads, $rounds rounds (ms)," \
    "load $load_before -> $(cut -d' ' -f1 /proc/loadavg):"
  echo "  bare parallel read  median $(median <"$out/bare")   rounds: $(tr '\n' ' ' <"$out/bare")"
  echo "  bare + frame check  median $(median <"$out/frames")   rounds: $(tr '\n' ' ' <"$out/frames")"
  echo "  LIST -r -Check      median $(median <"$out/check")   rounds: $(tr '\n' ' ' <"$out/check")"
  echo "  LIST -r             median $(median <"$out/plain")   rounds: $(tr '\n' ' ' <"$out/plain")"
  echo "  -Check / bare, median of the rounds' ratios: $(median <"$out/ratios")"
  echo "  frame check / bare, median of the rounds' ratios: $(median <"$out/frame-ratios")"
done
# Cold (COLD=1; needs root): frames1g copied into an ext4 image on a loop device with direct I/O
# (the image's own file stays out of the page cache), remounted before every run so that each
# reads from the disk.
if [ "${COLD:-0}" = 1 ]; then
  image=$work/frames1g.img
  mnt=$work/frames1g-cold
  mkdir -p "$mnt"
  if [ ! -f "$image" ]; then
    truncate -s 1600M "$image"
    mkfs.ext4 -q -F -E lazy_itable_init=0,lazy_journal_init=0 "$image"
  fi
  device=$(losetup --find --show --direct-io=on "$image")
  trap 'umount "$mnt" 2>/dev/null; losetup -d "$device"' EXIT
  mount -o noatime "$device" "$mnt"
  if [ ! -f "$mnt/frames1g/.complete" ]; then
    rm -rf "$mnt/frames1g"
    cp -a "$frames" "$mnt/frames1g"
    sync
  fi
  : >"$out/cbare"; : >"$out/cframes"; : >"$out/ccheck"
  load_before=$(cut -d' ' -f1 /proc/loadavg)
  for _ in $(seq "$rounds"); do
    umount "$mnt"; mount -o noatime "$device" "$mnt"
    timed "$build/bench/bench_bare_read" "$threads" "$mnt/frames1g" >>"$out/cbare"
    umount "$mnt"; mount -o noatime "$device" "$mnt"
    timed "$build/bench/bench_bare_read" "$threads" "$mnt/frames1g" frames >>"$out/cframes"
    umount "$mnt"; mount -o noatime "$device" "$mnt"
    SORBATIX_READERS=$threads timed "$build/sorbatix" LIST "$mnt/frames1g" "$out/list.txt" -r \
      -Check >>"$out/ccheck"
  done
  paste "$out/cbare" "$out/ccheck" | awk '{print $2 / $1}' >"$out/ratios"
  paste "$out/cbare" "$out/cframes" | awk '{print $2 / $1}' >"$out/frame-ratios"
  echo "frames1g, cold (image remounted), $threads threads, $rounds rounds (ms)," \
    "load $load_before -> $(cut -d' ' -f1 /proc/loadavg):"
  echo "  bare parallel read  median $(median <"$out/cbare")   rounds: $(tr '\n' ' ' <"$out/cbare")"
  echo "  bare + frame check  median $(median <"$out/cframes")   rounds: $(tr '\n' ' ' <"$out/cframes")"
  echo "  LIST -r -Check      median $(median <"$out/ccheck")   rounds: $(tr '\n' ' ' <"$out/ccheck")"
  echo "  -Check / bare, median of the rounds' ratios: $(median <"$out/ratios")"
  echo "  frame check / bare, median of the rounds' ratios: $(median <"$out/frame-ratios")"
fi
SORBATIX_READERS=$threads /usr/bin/time -f "  peak memory of LIST -r -Check: %M KiB" \
  "$build/sorbatix" LIST "$tree" "$out/list.txt" -r -Check >/dev/null 2>"$out/time" || true
echo "(tree10k)"
tail -1 "$out/time"
