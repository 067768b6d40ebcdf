#!/bin/sh
# Makes the files of tests/data/times/: playing times with and without -Exact for VBR and ABR
# files with and without a Xing/VBRI header, MPEG 2.5 at its three rates, free format, junk in
# front of the first frame and files cut short. One second each (two for the cut ones) of a
# sweep on the left and pink noise with tremolo on the right, so that VBR frames vary.
# Needs sox, lame 3.100 and ffmpeg 5.1.
set -eu
cd "$(dirname "$0")/../.."
out=tests/data/times
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

sox -n -r 44100 -c 2 -b 16 "$work/s44.wav" synth 1 sine 100-8000 pinknoise tremolo 3 70 vol 0.5
sox -n -r 44100 -c 2 -b 16 "$work/s44-2.wav" synth 2 sine 100-8000 pinknoise tremolo 3 70 vol 0.5
sox -n -r 22050 -c 1 -b 16 "$work/m22.wav" synth 1 sine 100-6000 tremolo 3 70 vol 0.5
sox -n -r 12000 -c 1 -b 16 "$work/m12.wav" synth 1 sine 100-5000 tremolo 3 70 vol 0.5
sox -n -r 8000 -c 1 -b 16 "$work/m8.wav" synth 1 sine 100-3500 tremolo 3 70 vol 0.5

lame_q() { lame --quiet "$@"; }
ff() { ffmpeg -v error -y "$@"; }

# Xing headers written by lame and ffmpeg, at each MPEG version; ABR; a CRC in every frame.
lame_q -V 2 "$work/s44.wav" "$out/lame-vbr-mpeg1.mp3"
lame_q -V 4 -m m "$work/m22.wav" "$out/lame-vbr-mpeg2.mp3"
lame_q -V 6 -m m "$work/m12.wav" "$out/lame-vbr-mpeg25-12000.mp3"
lame_q --abr 48 -m m "$work/m22.wav" "$out/lame-abr-mpeg2.mp3"
lame_q -p -V 5 -m m "$work/m8.wav" "$out/lame-vbr-crc-mpeg25-8000.mp3"
ff -i "$work/s44.wav" -c:a libmp3lame -q:a 3 "$out/ffmpeg-vbr.mp3"
# VBR without a header: lame -t, ffmpeg -write_xing 0.
lame_q -t -V 2 "$work/s44.wav" "$out/lame-vbr-no-header.mp3"
ff -i "$work/s44.wav" -c:a libmp3lame -q:a 3 -write_xing 0 "$out/ffmpeg-vbr-no-xing.mp3"
# MPEG 2.5 CBR without an Info frame at 12 and 8 kHz.
lame_q -t -b 24 -m m "$work/m12.wav" "$out/mpeg25-cbr24-12000.mp3"
lame_q -t -b 16 -m m "$work/m8.wav" "$out/mpeg25-cbr16-8000.mp3"
# Free format at 400 kbit/s (bit rate index 0 in every header), with lame's Info frame.
lame_q --freeformat -b 400 "$work/s44.wav" "$out/free-format-400.mp3"
# 70,000 random bytes (false syncs among them) in front of a CBR stream without an Info frame.
lame_q -t -b 64 -m m "$work/m22.wav" "$work/cbr64.mp3"
python3 -c "
import random, sys
random.seed(22)
junk = bytes(random.randrange(256) for _ in range(70000))
sys.stdout.buffer.write(junk)" >"$out/junk-70000-in-front.mp3"
cat "$work/cbr64.mp3" >>"$out/junk-70000-in-front.mp3"
# Two-second VBR files cut after 45 % of their bytes, with and without a Xing header.
lame_q -V 2 "$work/s44-2.wav" "$work/cut-xing.mp3"
lame_q -t -V 2 "$work/s44-2.wav" "$work/cut-plain.mp3"
for name in cut-xing cut-plain; do
  size=$(wc -c <"$work/$name.mp3")
  head -c $((size * 45 / 100)) "$work/$name.mp3" >"$out/truncated-vbr-$name.mp3"
done
mv "$out/truncated-vbr-cut-xing.mp3" "$out/truncated-vbr-xing.mp3"
mv "$out/truncated-vbr-cut-plain.mp3" "$out/truncated-vbr-no-header.mp3"
