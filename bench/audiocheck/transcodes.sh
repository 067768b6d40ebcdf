#!/bin/sh
# How many files -Check's transcode rule tells right: over 240 files made here with lame 3.100
# and ffmpeg (libmp3lame and libshine) from eight 20-second signals, half of them first
# encodings at every common rate, half encoded again from a lower rate.
#
#   bench/audiocheck/transcodes.sh [WORKDIR]     (default: a fresh temporary directory)
#
# Builds bench/audiocheck/probe_report (the probe as -Check runs it) in build-bench/, prints
# one line per file (truth, verdict, cut-off) into WORKDIR/report.tsv and a summary: the goals
# are every re-encoding from 128 kbit/s or lower to 256 kbit/s or higher found, and no first
# encoding of 192 kbit/s or more called a transcode.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
work=${1:-$(mktemp -d)}
mkdir -p "$work/wav" "$work/mp3"
build=$root/build-bench
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSORBATIX_BENCHMARKS=ON \
    -DSORBATIX_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target probe_report -j4 >/dev/null
jobs=${JOBS:-4}
seconds=20

# The signals: noises of three colours, a dull master, a square chord, drum-like bursts, a
# chord over pink noise, pink noise falling 12 dB an octave above 6 kHz.
signal() { # NAME FILTERGRAPH
  [ -f "$work/wav/$1.wav" ] || ffmpeg -v error -y -f lavfi -i "$2" -t $seconds -ac 2 -ar 44100 \
    -c:a pcm_s16le "$work/wav/$1.wav"
}
signal white "anoisesrc=c=white:a=0.2:s=1:r=44100"
signal pink "anoisesrc=c=pink:a=0.3:s=2:r=44100"
signal brown "anoisesrc=c=brown:a=0.5:s=3:r=44100"
signal dull "anoisesrc=c=pink:a=0.3:s=4:r=44100,treble=g=-15:f=8000"
signal square "aevalsrc='0.15*(sgn(sin(2*PI*220*t))+sgn(sin(2*PI*277.2*t))+sgn(sin(2*PI*329.6*t)))':s=44100"
signal drums "aevalsrc='(random(0)*2-1)*exp(-18*mod(t,0.5))*0.6+0.3*sin(2*PI*55*t)*exp(-8*mod(t,0.5))':s=44100"
signal chord "aevalsrc='0.1*(sgn(sin(2*PI*196*t))+sgn(sin(2*PI*246.9*t)))+0.05*(random(0)*2-1)':s=44100"
signal falling "anoisesrc=c=pink:a=0.3:s=5:r=44100,lowpass=f=6000:p=2"

# One job per line: OUT and the commands that make it (from a WAV file or an earlier MP3).
list=$work/jobs.txt
: >"$list"
for s in white pink brown dull square drums chord falling; do
  w=$work/wav/$s.wav
  for b in 96 112 128 160 192 224 256 320; do
    echo "first_lame_${b}_$s lame --quiet --noreplaygain -b $b $w" >>"$list"
  done
  for v in 0 2 4; do
    echo "first_lameV${v}_V${v}_$s lame --quiet --noreplaygain -V $v $w" >>"$list"
  done
  for b in 128 192 320; do
    echo "first_ffmpeg_${b}_$s ffmpeg -v error -y -i $w -c:a libmp3lame -b:a ${b}k" >>"$list"
  done
  echo "first_shine_320_$s ffmpeg -v error -y -i $w -c:a libshine -b:a 320k" >>"$list"
done
export work
while read -r name rest; do
  echo "$name $rest"
done <"$list" | xargs -P "$jobs" -L 1 sh -c 'out="$work/mp3/$0.mp3"; [ -f "$out" ] || "$@" "$out"'

# Encoded again: a lower-rate first encoding decoded to 16-bit PCM (as a user's tools do) and
# encoded at a higher rate, by lame and by ffmpeg.
list2=$work/jobs2.txt
: >"$list2"
for s in white pink brown dull square drums chord falling; do
  for src in 96 128 160 192; do
    for tgt in 256 320; do
      echo "again_lame_${src}to${tgt}_$s $src $tgt lame $s" >>"$list2"
    done
    echo "again_ffmpeg_${src}to320_$s $src 320 ffmpeg $s" >>"$list2"
  done
  echo "again_lameV0_128toV0_$s 128 V0 lame $s" >>"$list2"
  echo "again_lame_64to256_$s 64 256 lame $s" >>"$list2"
  echo "again_ffmpeg_112to256_$s 112 256 ffmpeg $s" >>"$list2"
done
xargs -P "$jobs" -L 1 sh -c '
  name=$0 src=$1 tgt=$2 enc=$3 s=$4
  out="$work/mp3/$name.mp3"
  [ -f "$out" ] && exit 0
  tmp="$work/tmp-$name"
  lame --quiet --noreplaygain -b "$src" "$work/wav/$s.wav" "$tmp.mp3"
  lame --quiet --decode "$tmp.mp3" "$tmp.wav"
  if [ "$enc" = ffmpeg ]; then
    ffmpeg -v error -y -i "$tmp.wav" -c:a libmp3lame -b:a "${tgt}k" "$out"
  elif [ "$tgt" = V0 ]; then
    lame --quiet --noreplaygain -V 0 "$tmp.wav" "$out"
  else
    lame --quiet --noreplaygain -b "$tgt" "$tmp.wav" "$out"
  fi
  rm -f "$tmp.mp3" "$tmp.wav"' <"$list2"

# Hear every file, its duration from ffprobe as -Check takes it from the analysis.
: >"$work/report.tsv"
for f in "$work"/mp3/*.mp3; do
  d=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$f")
  echo "$f=$d"
done | xargs -P "$jobs" -n 16 "$build/bench/probe_report" >>"$work/report.tsv"

python3 - "$work/report.tsv" <<'PY'
import collections
import os
import sys

rows = []
for line in open(sys.argv[1]):
    path, errors, cutoff, verdict, kbps, rate, channels, frames = line.rstrip("\n").split("\t")[:8]
    name = os.path.basename(path)[:-4]
    kind, encoder, rates, signal = name.split("_")
    rows.append((kind, encoder, rates, signal, verdict, int(cutoff), int(kbps), int(errors)))

def rate_of(text):
    return 0 if text.startswith("V") else int(text)  # VBR: by its mean rate below

total = len(rows)
first = [r for r in rows if r[0] == "first"]
again = [r for r in rows if r[0] == "again"]
print(f"files: {total}, first encodings {len(first)}, encoded again {len(again)}")
right = 0
for r in rows:
    truth = "true" if r[0] == "again" else "false"
    right += r[4] == truth
print(f"told right: {right} of {total} ({100.0 * right / total:.1f} %)")
counts = collections.Counter((r[0], r[4]) for r in rows)
for key in sorted(counts):
    print(f"  {key[0]:5} -> {key[1]:7}: {counts[key]}")
# The goals go by the rate the file has (r[6], the mean of its frames): lame caps MPEG-2 files at
# 160 kbit/s, and a VBR file's rate is what its frames average.
goal_again = [r for r in again if rate_of(r[2].split("to")[0]) <= 128 and r[6] >= 256]
found = [r for r in goal_again if r[4] == "true"]
print(f"goal 1: re-encodings from <=128 to >=256 found: {len(found)} of {len(goal_again)}")
for r in goal_again:
    if r[4] != "true":
        print("   missed:", "_".join(r[:4]), r[4], r[5])
goal_first = [r for r in first if r[6] >= 192]
wrong = [r for r in goal_first if r[4] == "true"]
print(f"goal 2: first encodings of >=192 called a transcode: {len(wrong)} of {len(goal_first)}")
for r in wrong:
    print("   wrongly:", "_".join(r[:4]), r[5], r[6])
for r in rows:
    truth = "true" if r[0] == "again" else "false"
    if r[4] != truth:
        print("  not right:", "_".join(r[:4]), r[4], "cut-off", r[5], "kbit/s", r[6])
print("decode errors in any file:", sum(1 for r in rows if r[7] > 0))
PY
