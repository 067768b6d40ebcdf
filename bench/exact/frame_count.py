#!/usr/bin/env python3
"""Counts the MPEG audio frames of files, for checking the analysis against a count of its own.

    frame_count.py FILE...

Prints per file (tab-separated): file, frames, seconds, kbit/s, sampling rate, header (none,
Xing, Info, VBRI), first frame offset. Frames are whole frames chained header to header from
the first frame behind the ID3v2 tags that is followed by three more of its stream (version,
layer, sampling rate); a Xing/Info/VBRI frame is not counted; bytes that are no frame are passed
over to the next such chain; a frame cut short by the end (or by an ID3v1/APEv2 tag there) is
not counted. Free format (bit rate index 0) takes the distance to the next header as the frame
length. Written from ISO/IEC 11172-3 and 13818-3 alone, apart from the analysis it checks.
"""

import struct
import sys

RATES = {  # (MPEG-1?, layer) -> kbit/s by index
    (True, 1): [0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448],
    (True, 2): [0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384],
    (True, 3): [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320],
    (False, 1): [0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256],
    (False, 2): [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160],
}
RATES[(False, 3)] = RATES[(False, 2)]
FREQUENCIES = {3: [44100, 48000, 32000], 2: [22050, 24000, 16000], 0: [11025, 12000, 8000]}


def decode(data, at, free=0):
    """(length, samples, frequency, stream key, kbit/s index) of the frame at at, or None."""
    if at + 4 > len(data) or data[at] != 0xFF or (data[at + 1] & 0xE0) != 0xE0:
        return None
    version = (data[at + 1] >> 3) & 3
    layer = 4 - ((data[at + 1] >> 1) & 3)
    index = data[at + 2] >> 4
    code = (data[at + 2] >> 2) & 3
    padding = (data[at + 2] >> 1) & 1
    if version == 1 or layer == 4 or index == 15 or code == 3:
        return None
    frequency = FREQUENCIES[version][code]
    mpeg1 = version == 3
    samples = 384 if layer == 1 else (576 if layer == 3 and not mpeg1 else 1152)
    if index == 0:
        if free == 0:
            return None
        length = free + padding * (4 if layer == 1 else 1)
    else:
        bits = RATES[(mpeg1, layer)][index] * 1000
        if layer == 1:
            length = (12 * bits // frequency + padding) * 4
        else:
            length = (samples // 8) * bits // frequency + padding
    key = (data[at + 1] & 0xFE, data[at + 2] & 0x0C, index == 0)
    return length, samples, frequency, key, index


def chained(data, at, end, free, count=3):
    first = decode(data, at, free)
    if first is None:
        return False
    position = at
    for _ in range(count + 1):
        frame = decode(data, position, free)
        if frame is None or frame[3] != first[3]:
            return False
        position += frame[0]
        if position == end:
            return True
    return position + 4 <= end or position == end


def free_length(data, at, end):
    padding = (data[at + 2] >> 1) & 1
    slot = 4 if ((data[at + 1] >> 1) & 3) == 3 else 1
    for next_at in range(at + 5, min(at + 3462, end - 3)):
        if data[next_at] == 0xFF and data[next_at + 1] == data[at + 1] and \
                (data[next_at + 2] & 0xFC) == (data[at + 2] & 0xF0 | data[at + 2] & 0x0C) & 0xFC:
            length = next_at - at - padding * slot
            if chained(data, at, end, length):
                return length
    return 0


def tags_in_front(data):
    at = 0
    while data[at:at + 3] == b"ID3" and len(data) - at >= 10:
        size = 10 + ((data[at + 6] << 21) | (data[at + 7] << 14) | (data[at + 8] << 7) | data[at + 9])
        if data[at + 5] & 0x10:
            size += 10
        at += size
    return at


def audio_end(data):
    end = len(data)
    if end >= 128 and data[end - 128:end - 125] == b"TAG":
        end -= 128
    if end >= 32 and data[end - 32:end - 24] == b"APETAGEX":
        size, flags = struct.unpack("<I", data[end - 20:end - 16])[0], struct.unpack("<I", data[end - 12:end - 8])[0]
        end -= size + (32 if flags & 0x80000000 else 0)
    return end


def vbr_header(data, at):
    mpeg1 = ((data[at + 1] >> 3) & 3) == 3
    mono = (data[at + 3] >> 6) == 3
    side = (17 if mono else 32) if mpeg1 else (9 if mono else 17)
    for offset in (4 + side, 6 + side):
        if data[at + offset:at + offset + 4] in (b"Xing", b"Info"):
            return data[at + offset:at + offset + 4].decode()
    if data[at + 36:at + 40] == b"VBRI":
        return "VBRI"
    return "none"


def count(path):
    with open(path, "rb") as whole:
        data = whole.read()
    start, end = tags_in_front(data), audio_end(data)
    at, free = start, 0
    while at + 4 <= end:
        if decode(data, at) is not None and chained(data, at, end, 0, 1 if at == start else 3):
            break
        if decode(data, at, 1) is not None and (data[at + 2] >> 4) == 0:
            free = free_length(data, at, end)
            if free:
                break
        at += 1
    else:
        return None
    first_at, header = at, "none"
    first = decode(data, at, free)
    if ((data[at + 1] >> 1) & 3) == 1:
        header = vbr_header(data, at)
    if header != "none":
        at += first[0]
    frames = size = 0
    while at + 4 <= end:
        frame = decode(data, at, free)
        if frame is None or frame[3] != first[3]:
            at += 1
            while at + 4 <= end and not chained(data, at, end, free):
                at += 1
            continue
        if at + frame[0] > end:
            break
        frames += 1
        size += frame[0]
        at += frame[0]
    seconds = frames * first[1] / first[2]
    return frames, seconds, (size * 8 / seconds / 1000 if seconds else 0), first[2], header, first_at


def main():
    for path in sys.argv[1:]:
        result = count(path)
        if result is None:
            print("%s\t0\t0\t0\t0\tnone\t-1" % path)
        else:
            print("%s\t%d\t%.6f\t%.3f\t%d\t%s\t%d" % ((path,) + result))


if __name__ == "__main__":
    main()
