#!/bin/sh
# How many files -Check's transcode rule tells right, over two sets of 20-second recordings
# encoded here with lame 3.100 and ffmpeg (libmp3lame and libshine), half of each set first
# encodings at every common rate and VBR setting, half encoded again from a lower rate:
#   synthetic  eight signals (white, pink and brown noise, a dull master, a square chord,
#              drum-like bursts, a chord over noise, pink noise falling above 6 kHz)
#   music      ten music-like recordings of bench/audiocheck/music_signals.py (a band in a
#              room, the same mastered through steep lowpasses at 19, 17 and 16 kHz and with a
#              quiet top, plucked strings, an old string recording, a voice, electronic music,
#              pink noise in a room); no real music is used (none is at hand)
#
#   bench/audiocheck/transcodes.sh [WORKDIR]     (default: a fresh temporary directory)
#
# Needs lame, ffmpeg, sox and python3 (Debian packages of those names). Builds
# bench/audiocheck/probe_report (the frame check and the probe as -Check runs them, so the
# LAME tag's lowpass is used) in build-bench/, writes one line per file into WORKDIR/report.tsv
# and prints, per set and for both: how many are told right, the goals (every re-encoding from
# 128 kbit/s or lower to 256 kbit/s or higher found; no first encoding of 192 kbit/s or more
# called a transcode, none falsely so), and each file not told right. Files made once are
# kept in WORKDIR and not made again.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
work=${1:-$(mktemp -d)}
mkdir -p "$work/synthetic/wav" "$work/synthetic/mp3" "$work/music/wav" "$work/music/mp3"
build=$root/build-bench
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSORBATIX_BENCHMARKS=ON \
    -DSORBATIX_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target probe_report -j4 >/dev/null
jobs=${JOBS:-4}
seconds=20

# The synthetic signals.
signal() { # NAME FILTERGRAPH
  [ -f "$work/synthetic/wav/$1.wav" ] || ffmpeg -v error -y -f lavfi -i "$2" -t $seconds -ac 2 \
    -ar 44100 -c:a pcm_s16le "$work/synthetic/wav/$1.wav"
}
signal white "anoisesrc=c=white:a=0.2:s=1:r=44100"
signal pink "anoisesrc=c=pink:a=0.3:s=2:r=44100"
signal brown "anoisesrc=c=brown:a=0.5:s=3:r=44100"
signal dull "anoisesrc=c=pink:a=0.3:s=4:r=44100,treble=g=-15:f=8000"
signal square "aevalsrc='0.15*(sgn(sin(2*PI*220*t))+sgn(sin(2*PI*277.2*t))+sgn(sin(2*PI*329.6*t)))':s=44100"
signal drums "aevalsrc='(random(0)*2-1)*exp(-18*mod(t,0.5))*0.6+0.3*sin(2*PI*55*t)*exp(-8*mod(t,0.5))':s=44100"
signal chord "aevalsrc='0.1*(sgn(sin(2*PI*196*t))+sgn(sin(2*PI*246.9*t)))+0.05*(random(0)*2-1)':s=44100"
signal falling "anoisesrc=c=pink:a=0.3:s=5:r=44100,lowpass=f=6000:p=2"
# The music-like recordings.
python3 "$root/bench/audiocheck/music_signals.py" "$work/music/wav"

export work
# Each set: one job per line, OUT and the command that makes it from its WAV file.
for set in synthetic music; do
  list=$work/$set/jobs.txt
  : >"$list"
  for w in "$work/$set/wav"/*.wav; do
    s=$(basename "$w" .wav)
    for b in 96 112 128 160 192 224 256 320; do
      echo "$set/mp3/first_lame_${b}_$s lame --quiet --noreplaygain -b $b $w" >>"$list"
    done
    for v in 0 2 4; do
      echo "$set/mp3/first_lameV${v}_V${v}_$s lame --quiet --noreplaygain -V $v $w" >>"$list"
    done
    for b in 128 192 320; do
      echo "$set/mp3/first_ffmpeg_${b}_$s ffmpeg -v error -y -i $w -c:a libmp3lame -b:a ${b}k" \
        >>"$list"
    done
    # ffmpeg's VBR: its muxer's tag gives no lowpass, so the verdict goes by the mean rate.
    echo "$set/mp3/first_ffmpegQ0_Q0_$s ffmpeg -v error -y -i $w -c:a libmp3lame -q:a 0" >>"$list"
    echo "$set/mp3/first_shine_320_$s ffmpeg -v error -y -i $w -c:a libshine -b:a 320k" >>"$list"
  done
  xargs -P "$jobs" -L 1 sh -c 'out="$work/$0.mp3"; [ -f "$out" ] || "$@" "$out"' <"$list"

  # Encoded again: a lower-rate first encoding decoded to 16-bit PCM (as a user's tools do)
  # and encoded at a higher rate or VBR setting, by lame and by ffmpeg.
  list2=$work/$set/jobs2.txt
  : >"$list2"
  for w in "$work/$set/wav"/*.wav; do
    s=$(basename "$w" .wav)
    for src in 96 128 160 192; do
      for tgt in 256 320; do
        echo "$set/mp3/again_lame_${src}to${tgt}_$s $src $tgt lame $w" >>"$list2"
      done
      echo "$set/mp3/again_ffmpeg_${src}to320_$s $src 320 ffmpeg $w" >>"$list2"
    done
    echo "$set/mp3/again_lameV0_128toV0_$s 128 V0 lame $w" >>"$list2"
    echo "$set/mp3/again_lameV0_96toV0_$s 96 V0 lame $w" >>"$list2"
    echo "$set/mp3/again_ffmpegQ0_128toQ0_$s 128 Q0 ffmpeg $w" >>"$list2"
    echo "$set/mp3/again_lame_64to256_$s 64 256 lame $w" >>"$list2"
    echo "$set/mp3/again_ffmpeg_112to256_$s 112 256 ffmpeg $w" >>"$list2"
  done
  xargs -P "$jobs" -L 1 sh -c '
    name=$0 src=$1 tgt=$2 enc=$3 w=$4
    out="$work/$name.mp3"
    [ -f "$out" ] && exit 0
    tmp="$work/tmp-$(basename "$name")"
    lame --quiet --noreplaygain -b "$src" "$w" "$tmp.mp3"
    lame --quiet --decode "$tmp.mp3" "$tmp.wav"
    if [ "$enc" = ffmpeg ] && [ "$tgt" = Q0 ]; then
      ffmpeg -v error -y -i "$tmp.wav" -c:a libmp3lame -q:a 0 "$out"
    elif [ "$enc" = ffmpeg ]; then
      ffmpeg -v error -y -i "$tmp.wav" -c:a libmp3lame -b:a "${tgt}k" "$out"
    elif [ "$tgt" = V0 ]; then
      lame --quiet --noreplaygain -V 0 "$tmp.wav" "$out"
    else
      lame --quiet --noreplaygain -b "$tgt" "$tmp.wav" "$out"
    fi
    rm -f "$tmp.mp3" "$tmp.wav"' <"$list2"
done

# Hear every file as -Check begins it: its playing time not known.
ls "$work"/synthetic/mp3/*.mp3 "$work"/music/mp3/*.mp3 |
  xargs -P "$jobs" -n 16 "$build/bench/probe_report" >"$work/report.tsv"

python3 - "$work/report.tsv" <<'PY'
import collections
import os
import sys

# Recordings whose own master is cut steeply below what a first encoding at a high rate
# expects: no spectrum tells them from a transcode (counted, and shown apart in goal 2).
STEEP_MASTERS = {"band16", "band17"}

rows = []
for line in open(sys.argv[1]):
    f = line.rstrip("\n").split("\t")
    path = f[0]
    name = os.path.basename(path)[:-4]
    kind, encoder, rates, signal = name.split("_")
    rows.append({
        "set": os.path.basename(os.path.dirname(os.path.dirname(path))), "kind": kind,
        "encoder": encoder, "rates": rates, "signal": signal, "name": name,
        "errors": int(f[1]), "cutoff": int(f[2]), "verdict": f[3], "kbps": int(f[4]),
        "rate": int(f[5]), "lowpass": int(f[8]), "expected": int(f[10]),
    })


def nominal(text):
    # A setting's rate: V0 and ffmpeg's q 0 count as 256 or more, V2 as 192, V4 as 160.
    return {"V0": 256, "Q0": 256, "V2": 192, "V4": 160}.get(text, None) or int(text)


def truth(r):
    return "true" if r["kind"] == "again" else "false"


def report(title, rs, details=True):
    first = [r for r in rs if r["kind"] == "first"]
    again = [r for r in rs if r["kind"] == "again"]
    right = sum(r["verdict"] == truth(r) for r in rs)
    print(f"== {title}: {len(rs)} files, first encodings {len(first)}, encoded again {len(again)}")
    print(f"told right: {right} of {len(rs)} ({100.0 * right / max(1, len(rs)):.1f} %)")
    counts = collections.Counter((r["kind"], r["verdict"]) for r in rs)
    for key in sorted(counts):
        print(f"  {key[0]:5} -> {key[1]:7}: {counts[key]}")
    goal1 = [r for r in again
             if nominal(r["rates"].split("to")[0]) <= 128 and nominal(r["rates"].split("to")[1]) >= 256]
    found = [r for r in goal1 if r["verdict"] == "true"]
    print(f"goal 1, re-encodings from <=128 to >=256 (by setting) found: {len(found)} of {len(goal1)}")
    by_mean = [r for r in goal1 if r["kbps"] >= 256]
    print(f"        of those whose frames average >= 256 kbit/s: "
          f"{sum(r['verdict'] == 'true' for r in by_mean)} of {len(by_mean)}")
    for r in goal1 if details else []:
        if r["verdict"] != "true":
            print(f"   missed: {r['name']} {r['verdict']} cut-off {r['cutoff']} at {r['rate']} Hz, "
                  f"{r['kbps']} kbit/s, lowpass {r['lowpass']}, expected {r['expected']}")
    goal2 = [r for r in first if nominal(r["rates"]) >= 192]
    wrong = [r for r in goal2 if r["verdict"] == "true"]
    plain = [r for r in goal2 if r["signal"] not in STEEP_MASTERS]
    plain_wrong = [r for r in plain if r["verdict"] == "true"]
    print(f"goal 2, first encodings of >=192 (by setting) called a transcode: {len(wrong)} of "
          f"{len(goal2)} ({100.0 * len(wrong) / max(1, len(goal2)):.1f} %); without the "
          f"steep 16/17 kHz masters {len(plain_wrong)} of {len(plain)}")
    for r in wrong if details else []:
        print(f"   wrongly: {r['name']} cut-off {r['cutoff']}, {r['kbps']} kbit/s, "
              f"lowpass {r['lowpass']}, expected {r['expected']}")
    for r in rs if details else []:
        if r["verdict"] != truth(r) and r not in goal1 and r not in wrong:
            print(f"  not right: {r['name']} {r['verdict']} cut-off {r['cutoff']} at {r['rate']} "
                  f"Hz, {r['kbps']} kbit/s, lowpass {r['lowpass']}, expected {r['expected']}")
    print("decode errors in any file:", sum(1 for r in rs if r["errors"] > 0))


for s in ("synthetic", "music"):
    report(s, [r for r in rows if r["set"] == s])
report("both sets", rows, details=False)
PY
