#!/usr/bin/env python3
"""Makes the Layer I files of the frame check (tests/data/check/): no packaged encoder writes
Layer I, so the frames are built here. MPEG-1 Layer I, 384 kbit/s, 44100 Hz (416-byte frames),
stereo, a CRC in every frame, all bit allocations 0 (silence):

  layer1-crc.mp3      20 frames, every CRC right
  layer1-crc-bad.mp3  the same with one bit allocation byte of the 5th frame changed

ffmpeg -err_detect crccheck decodes 200 such frames without a word and reports the CRC
mismatch of the changed one, which shows the CRCs (and the bytes they cover) right. (For joint
stereo, whose allocation ends with the bound's shared subbands, ffmpeg reports a mismatch for
every frame made this way, so no such file is made here.)
Usage: make_layer1_fixtures.py OUTPUT_DIRECTORY
"""
import sys


def crc16(data, crc=0xFFFF):
    for byte in data:
        crc ^= byte << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x8005) if crc & 0x8000 else (crc << 1)
            crc &= 0xFFFF
    return crc


def frame(joint):
    # FF FE: MPEG-1 Layer I with CRC; C0: 384 kbit/s, 44100 Hz; mode stereo or joint (ext 1).
    header = bytes([0xFF, 0xFE, 0xC0, 0x50 if joint else 0x00])
    bound = 8 if joint else 32
    allocation = bytes((2 * bound + (32 - bound)) * 4 // 8)  # 4 bits a subband and channel
    crc = crc16(header[2:4] + allocation)
    body = header + crc.to_bytes(2, "big") + allocation
    return body + bytes(416 - len(body))


def main():
    out = sys.argv[1]
    frames = [frame(False) for _ in range(20)]
    open(f"{out}/layer1-crc.mp3", "wb").write(b"".join(frames))
    bad = bytearray(frames[4])
    bad[6] ^= 0x10  # the first allocation byte
    frames[4] = bytes(bad)
    open(f"{out}/layer1-crc-bad.mp3", "wb").write(b"".join(frames))


main()
