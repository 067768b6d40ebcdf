#!/bin/sh
# Makes the MP3 files that check what -Check hears (decode errors, the spectrum's cut-off and
# the transcode verdict) in tests/data/heard/. Needs ffmpeg (the signals) and lame 3.100.
#
# A 22 kHz-wide signal (white noise from a fixed seed) encoded at 320, 192 and 128 kbit/s and
# with VBR -V2; the 128 kbit/s file decoded and encoded again at 320 kbit/s and with -V0 (two
# transcodes; the VBR one told by the lowpass of its LAME tag, 22,100 Hz, as its frames average
# some 140 kbit/s); a first encoding at 320 kbit/s and 44.1 kHz with a lowpass of 15 kHz chosen
# by its user (no transcode: its tag says so); pink noise falling 12 dB an octave above 6 kHz
# with -V2, whose quiet top lame leaves out above 16 kHz (scale factor band 21: cannot tell);
# silence; a speech-like mono file at 22,050 Hz and 32 kbit/s; a 12-second file (three
# windows) with 2 KiB of junk in its middle window.
set -eu
cd "$(dirname "$0")/../.."
out=tests/data/heard
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

noise() { # SECONDS OUT
  ffmpeg -v error -y -f lavfi -i "anoisesrc=d=$1:c=white:r=44100:a=0.25:s=7" -ac 2 \
    -c:a pcm_s16le "$2"
}
noise 3 "$work/noise3.wav"
noise 12 "$work/noise12.wav"
lame --quiet --noreplaygain -b 320 "$work/noise3.wav" "$out/noise-320.mp3"
lame --quiet --noreplaygain -b 192 "$work/noise3.wav" "$out/noise-192.mp3"
lame --quiet --noreplaygain -b 128 "$work/noise3.wav" "$out/noise-128.mp3"
lame --quiet --noreplaygain -V 2 "$work/noise3.wav" "$out/noise-vbr-v2.mp3"
lame --quiet --decode "$out/noise-128.mp3" "$work/from128.wav"
lame --quiet --noreplaygain -b 320 "$work/from128.wav" "$out/noise-128-to-320.mp3"
lame --quiet --noreplaygain -V 0 "$work/from128.wav" "$out/noise-128-to-v0.mp3"
lame --quiet --noreplaygain -b 320 --lowpass 15 --resample 44.1 "$work/noise3.wav" "$out/noise-320-lowpass-15k.mp3"
ffmpeg -v error -y -f lavfi -i "anoisesrc=d=3:c=pink:r=44100:a=0.3:s=5,lowpass=f=6000:p=2" -ac 2 \
  -c:a pcm_s16le "$work/falling.wav"
lame --quiet --noreplaygain -V 2 "$work/falling.wav" "$out/falling-vbr-v2.mp3"

ffmpeg -v error -y -f lavfi -i "anullsrc=r=44100:cl=stereo" -t 3 -c:a pcm_s16le "$work/quiet.wav"
lame --quiet --noreplaygain -b 128 "$work/quiet.wav" "$out/silence-128.mp3"
# Speech-like: a voiced buzz (a 140 Hz pulse train through two formants) that comes and goes.
ffmpeg -v error -y -f lavfi \
  -i "aevalsrc='0.4*sin(2*PI*140*t)*sin(2*PI*140*t)*sin(2*PI*700*t)*(0.6+0.4*sin(2*PI*3*t))':s=22050:d=3" \
  -af "highpass=f=100,lowpass=f=3400" -c:a pcm_s16le "$work/speech.wav"
lame --quiet --noreplaygain -m m -b 32 "$work/speech.wav" "$out/speech-mono-32.mp3"

lame --quiet --noreplaygain -b 128 "$work/noise12.wav" "$work/long.mp3"
python3 - "$work/long.mp3" "$out/junk-in-middle-128.mp3" <<'PY'
import random
import sys
data = bytearray(open(sys.argv[1], "rb").read())
middle = len(data) // 2 + 16000  # a second into the window at 50 %
junk = random.Random(27).randbytes(2048)
open(sys.argv[2], "wb").write(bytes(data[:middle] + junk + data[middle:]))
PY
ls -l "$out"
