#!/bin/sh
# Makes the Layer II files of the frame check (tests/data/check/layer2-*.mp2): half a second of
# two tones encoded by libtwolame (through ffmpeg) with CRC protection, at rates and modes that
# take each allocation table of ISO/IEC 11172-3 (B.2a-d) and the one of ISO/IEC 13818-3 for
# the lower sampling frequencies, joint stereo with its bound among them; and copies damaged
# on purpose (python3): one bit of a frame's bit allocation changed, one bit of a frame's scale
# factor selection changed. Needs ffmpeg (with libtwolame) and python3.
set -eu
cd "$(dirname "$0")/../.."
out=tests/data/check
rm -f "$out"/layer2-*.mp2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ffmpeg -v error -f lavfi -i "sine=frequency=440:duration=0.5:sample_rate=48000" \
  -f lavfi -i "sine=frequency=660:duration=0.5:sample_rate=48000" \
  -filter_complex "[0][1]amerge=inputs=2" -ac 2 "$work/s48.wav"
ffmpeg -v error -i "$work/s48.wav" -ar 44100 "$work/s44.wav"
ffmpeg -v error -i "$work/s48.wav" -ar 32000 "$work/s32.wav"
ffmpeg -v error -i "$work/s48.wav" -ar 32000 -ac 1 "$work/m32.wav"
ffmpeg -v error -i "$work/s48.wav" -ar 24000 -ac 1 "$work/m24.wav"
# Two channels nearly alike (one tone, a high one a little apart): joint stereo in some frames.
ffmpeg -v error -f lavfi -i \
  "aevalsrc=0.5*sin(2*PI*440*t)+0.2*sin(2*PI*9000*t)|0.5*sin(2*PI*440*t)+0.2*sin(2*PI*9100*t):s=48000:d=0.5" \
  -ac 2 "$work/j48.wav"

# encode INPUT KBITS MODE NAME
encode() {
  ffmpeg -v error -i "$work/$1" -c:a libtwolame -error_protection 1 -b:a "$2k" -mode "$3" \
    -f mp2 "$out/layer2-$4.mp2"
}
encode s44.wav 192 stereo stereo-b      # 96 kbit/s a channel at 44.1 kHz: table B.2b
encode j48.wav 128 joint_stereo joint-a # 64 a channel: B.2a; frames 0 and 20 joint, bound 4
encode s44.wav 64 stereo stereo-c       # 32 a channel at 44.1 kHz: B.2c
encode m32.wav 48 mono mono-d           # 48 at 32 kHz: B.2d
encode m24.wav 64 mono mono-lsf         # 24 kHz: the table of the lower sampling frequencies
encode s48.wav 96 dual_channel dual-c   # two channels of 48 at 48 kHz: B.2c

python3 - "$out" <<'PY'
import sys
out = sys.argv[1]
data = bytearray(open(f"{out}/layer2-stereo-b.mp2", "rb").read())
# Frames of MPEG-1 Layer II at 44.1 kHz from offset 0: 144000 x rate / 44100 + padding.
rates = [0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384]
pos, frames = 0, []
while pos + 4 <= len(data) and data[pos] == 0xFF:
    length = 144000 * rates[data[pos + 2] >> 4] // 44100 + ((data[pos + 2] >> 1) & 1)
    frames.append(pos)
    pos += length
# Bit allocation: the first byte behind the CRC holds subband 0's 4 bits of both channels.
bad = bytearray(data)
bad[frames[5] + 6] ^= 0x01
open(f"{out}/layer2-allocation-bad.mp2", "wb").write(bad)
# Scale factor selection: stereo at table B.2b has 2 x (11 x 4 + 12 x 3 + 7 x 2) = 188 bits of
# allocation (bits 0-187); the selection bits follow. Bit 189 (byte 23, mask 04h) lies in them
# whatever the allocation (its first pair belongs to the first subband with bits).
bad = bytearray(data)
bad[frames[7] + 6 + 23] ^= 0x04
open(f"{out}/layer2-selection-bad.mp2", "wb").write(bad)
# Joint stereo, bound 4 (frames of 384 bytes): subbands 0-3 take 4 bits for each channel (bits
# 0-31), subband 4 one shared allocation (bits 32-35): bit 34 of frame 20 changed.
joint = bytearray(open(f"{out}/layer2-joint-a.mp2", "rb").read())
assert joint[20 * 384 + 3] & 0xF0 == 0x40, "frame 20 is not joint stereo with bound 4"
joint[20 * 384 + 6 + 4] ^= 0x20
open(f"{out}/layer2-joint-bad.mp2", "wb").write(joint)
PY
