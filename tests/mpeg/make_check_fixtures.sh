#!/bin/sh
# Makes the MP3 files of the frame check (tests/data/check/): clean CBR, VBR and free-format
# files with a LAME tag, files written by ffmpeg's own MP3 muxer (a "Lavf" tag), a CRC-protected
# file, and copies damaged on purpose (python3): a byte flipped in the audio, a CRC-protected
# frame's side information changed, 2 KiB of junk in the middle, the file cut mid-frame, the
# same audio with other tags; an album directory holding tracks 1, 2 and 4 of 5, no cover.
# Needs lame, ffmpeg, python3 and id3v2.
set -eu
cd "$(dirname "$0")/../.."
out=tests/data/check
rm -rf "$out"
mkdir -p "$out/album"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A second of a chord in stereo (left and right differ, so joint stereo has work to do).
ffmpeg -v error -f lavfi -i "sine=frequency=440:duration=1:sample_rate=44100" \
  -f lavfi -i "sine=frequency=660:duration=1:sample_rate=44100" \
  -filter_complex "[0][1]amerge=inputs=2" -ac 2 "$work/stereo.wav"
ffmpeg -v error -f lavfi -i "sine=frequency=330:duration=1:sample_rate=22050" -ac 1 \
  "$work/mono22.wav"

lame --quiet --noreplaygain -b 128 "$work/stereo.wav" "$out/cbr.mp3"
lame --quiet --noreplaygain -V 4 "$work/stereo.wav" "$out/vbr.mp3"
lame --quiet --noreplaygain -p -b 128 "$work/stereo.wav" "$out/crc.mp3"
lame --quiet --noreplaygain --freeformat -b 400 "$work/stereo.wav" "$out/free.mp3"
lame --quiet --noreplaygain -b 32 "$work/mono22.wav" "$out/mpeg2-mono.mp3"
ffmpeg -v error -i "$work/stereo.wav" -c:a libmp3lame -b:a 96k -id3v2_version 0 \
  "$out/lavf.mp3"
ffmpeg -v error -i "$work/mono22.wav" -c:a libmp3lame -b:a 32k -id3v2_version 0 \
  "$out/lavf-mono.mp3"

python3 - "$out" <<'PY'
import random, sys
out = sys.argv[1]
cbr = open(f"{out}/cbr.mp3", "rb").read()
crc = open(f"{out}/crc.mp3", "rb").read()

def frames(data):
    """Offsets and lengths of the frames of a clean MPEG-1 Layer III file from offset 0."""
    rates = [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320]
    pos, found = 0, []
    while pos + 4 <= len(data) and data[pos] == 0xFF:
        kbps = rates[data[pos + 2] >> 4]
        length = 144000 * kbps // 44100 + ((data[pos + 2] >> 1) & 1)
        found.append((pos, length))
        pos += length
    return found

cf = frames(cbr)
# One byte flipped in the main data of the 20th frame (past header and side information).
pos, _ = cf[20]
flipped = bytearray(cbr)
flipped[pos + 100] ^= 0x01
open(f"{out}/flipped.mp3", "wb").write(flipped)
# The side information of the 10th frame of the CRC-protected file changed (byte 6 of it).
pos, _ = frames(crc)[10]
bad = bytearray(crc)
bad[pos + 8] ^= 0x40
open(f"{out}/crc-bad.mp3", "wb").write(bad)
# 2 KiB of junk (no 0xFF in it) in the middle of the 15th frame.
rnd = random.Random(26)
junk = bytes(rnd.randrange(0, 255) for _ in range(2048))
pos, _ = cf[15]
open(f"{out}/junk.mp3", "wb").write(cbr[:pos + 200] + junk + cbr[pos + 200:])
# Cut 100 bytes into the 30th frame.
pos, length = cf[30]
open(f"{out}/cut.mp3", "wb").write(cbr[:pos + 100])
print(f"cut.mp3: frame at {pos} of {length} bytes cut to 100: {length - 100} missing")
PY

# The same audio as cbr.mp3 with other tags: an ID3v2 tag in front, an ID3v1 tag behind.
cp "$out/cbr.mp3" "$out/retagged.mp3"
id3v2 -a "Other Artist" -t "Other Title" -A "Other Album" -T 3 "$out/retagged.mp3"

# An album of five tracks of which 1, 2 and 4 are here, no cover.
for n in 1 2 4; do
  ffmpeg -v error -f lavfi -i "sine=frequency=$((200 * n)):duration=1:sample_rate=22050" -ac 1 \
    "$work/track$n.wav"
  lame --quiet --noreplaygain -b 32 --tt "Track $n" --ta "Check Band" --tl "Half Album" \
    --tn "$n/5" --ty 2026 "$work/track$n.wav" "$out/album/0$n.mp3"
done

# Layer I, which no packaged encoder writes: frames built by a script of their own.
python3 tests/mpeg/make_layer1_fixtures.py "$out"
