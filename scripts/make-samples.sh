#!/bin/sh
# Makes the small real MP3 files of tests/data/ and the bundled sample collection samples/.
# Run once; the results are committed, so builds and tests never need lame, sox or ffmpeg.
# Needs: sox (tones), lame (Layer III), ffmpeg (the Layer II file, the cover picture).
# With the path of a built sorbatix as argument, the collection also gets a WAV Layer III file.
set -eu
cd "$(dirname "$0")/.."

data=tests/data
samples=samples
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$data" "$samples/Rock" "$samples/Jazz" "$samples/Classical/Baroque"

# One second of a sine tone: tone RATE CHANNELS FREQUENCY OUT.wav
tone() {
  sox -n -r "$1" -c "$2" -b 16 "$4" synth 1 sine "$3" vol 0.5
}

# Layer III, constant bit rate, no Xing/Info frame (-t), so the first frame is plain audio.
encode() {
  lame --quiet -t --cbr "$@"
}

tone 44100 2 440 "$work/s44.wav"
tone 32000 1 523 "$work/m32.wav"
tone 22050 1 659 "$work/m22.wav"
tone 11025 1 784 "$work/m11.wav"
tone 48000 2 330 "$work/s48.wav"

encode -b 128 -m j "$work/s44.wav" "$data/stereo-128k-44100.mp3"
encode -b 64 -m m "$work/m32.wav" "$data/mono-64k-32000.mp3"
encode -b 64 -m m "$work/m22.wav" "$data/mpeg2-mono-64k-22050.mp3"
encode -b 32 -m m "$work/m11.wav" "$data/mpeg25-mono-32k-11025.mp3"
encode -b 128 -m j --id3v1-only --tt "Tone A" --ta "Sorbatix Samples" --tl "Test Tones" \
  --ty 1998 "$work/s44.wav" "$data/id3v1-tag-128k.mp3"
encode -b 128 -m j --id3v2-only --tt "Tone A" --ta "Sorbatix Samples" \
  "$work/s44.wav" "$data/id3v2-in-front-128k.mp3"
ffmpeg -loglevel error -y -i "$work/s48.wav" -c:a mp2 -b:a 192k -f mp2 "$data/layer2-192k-48000.mp3"

# The sample collection: a small tree for LIST, with a picture, a playlist and the files above.
cp "$data/stereo-128k-44100.mp3" "$samples/Rock/Sine in A.mp3"
cp "$data/id3v1-tag-128k.mp3" "$samples/Rock/Tagged Tone.mp3"
cp "$data/mono-64k-32000.mp3" "$samples/Jazz/Mono Blue.mp3"
cp "$data/mpeg2-mono-64k-22050.mp3" "$samples/Jazz/Half Rate.mp3"
cp "$data/mpeg25-mono-32k-11025.mp3" "$samples/Classical/Low Rate.mp3"
cp "$data/layer2-192k-48000.mp3" "$samples/Classical/Baroque/Layer Two.mp3"
cp "$data/id3v2-in-front-128k.mp3" "$samples/Classical/Baroque/Tag In Front.mp3"
ffmpeg -loglevel error -y -f lavfi -i color=c=navy:s=32x32 -frames:v 1 "$samples/Rock/cover.jpg"
printf '#EXTM3U\r\nSine in A.mp3\r\nTagged Tone.mp3\r\n' >"$samples/Rock/playlist.m3u"

if [ $# -ge 1 ]; then
  "$1" MP3TOWAV "$samples/Jazz/Half Rate.mp3" >/dev/null
fi

du -sh "$data" "$samples"
