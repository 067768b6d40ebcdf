#!/usr/bin/env python3
"""Makes a benchmark collection shaped like a real one.

    make_tree.py DIRECTORY FILES [--seed N]

FILES files under artist directories (four albums each), in albums of 20 to 50 files; from
10,000 files on, some of them in directories of 5,000 ("Singles N": one per 50,000 files,
at least one). Nine files in ten are MP3 files: an ID3v2.3 tag in front (title, artist,
album, track, year and padding; one file in five with a 20 to 60 KiB picture, so its first
frame lies past a 4 KiB head read), the first 8 KiB of a real stream (Xing, Info or plain
first frames, from tests/data/), 4 KiB of frames a quarter into the file (where mp3info
samples the stream), the stream's last 4 KiB and an ID3v1 tag, in a file of 3 to 8 MiB whose
rest are holes (sparse: the files read like real ones, the head and the tail in different
places on the disk, and cost about 30 KiB of disk each). The rest are cover pictures, playlists,
text files, plain WAV files and WAV Layer III files.

--compact makes each MP3 file small instead (the tag without a picture, 1 KiB of the stream's
start and 512 bytes of its end, an ID3v1 tag: one page of the page cache, one block of the disk),
so that a tree of a million files fits the page cache of a machine with a few GiB to spare.
--flat puts all files into one directory ("All").

The same FILES and seed always give the same tree. An existing DIRECTORY is refused, so a
half-made tree is never mistaken for a finished one (the finished tree holds a file
".complete", a hidden name that the program does not list).
"""

import argparse
import os
import random
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "..", "tests", "data")
STREAMS = [
    "exact/cbr128-info-id3v2.mp3",
    "exact/vbr-v0-id3v2.mp3",
    "exact/vbr-v4.mp3",
    "exact/abr96.mp3",
    "exact/cbr64-mono-id3v2-5k.mp3",
    "exact/vbr-v9.mp3",
    "stereo-128k-44100.mp3",
    "layer2-192k-48000.mp3",
]
HEAD_BYTES = 8 * 1024
TAIL_BYTES = 4 * 1024
BIG_DIRECTORY = 5000
WORDS = ("Blue Red Night Morning River Stone Fire Rain Silver Golden Lonely Electric Wild "
         "Heart Road Dream Shadow Light Ocean City Winter Summer Midnight Sunday").split()


def syncsafe(value):
    return bytes(((value >> shift) & 0x7F) for shift in (21, 14, 7, 0))


def text_frame(frame_id, text):
    body = b"\x00" + text.encode("latin-1", "replace")
    return frame_id.encode() + struct.pack(">I", len(body)) + b"\x00\x00" + body


def id3v2_tag(rng, title, artist, album, track, picture_bytes):
    frames = [
        text_frame("TIT2", title),
        text_frame("TPE1", artist),
        text_frame("TALB", album),
        text_frame("TRCK", str(track)),
        text_frame("TYER", str(rng.randint(1960, 2024))),
    ]
    if picture_bytes:
        body = b"\x00image/jpeg\x00\x03\x00" + b"\xff\xd8\xff\xe0" + rng.randbytes(picture_bytes)
        frames.append(b"APIC" + struct.pack(">I", len(body)) + b"\x00\x00" + body)
    body = b"".join(frames) + bytes(rng.choice((256, 512, 1024, 2048)))
    return b"ID3\x03\x00\x00" + syncsafe(len(body)) + body


def id3v1_tag(title, artist, album):
    def field(text, size):
        return text.encode("latin-1", "replace")[:size].ljust(size, b"\x00")
    return b"TAG" + field(title, 30) + field(artist, 30) + field(album, 30) + b"2001" + \
        bytes(30) + b"\x0c"


def bare_stream(data):
    """The stream without an ID3v2 tag in front and an ID3v1 tag at the end."""
    if data[:3] == b"ID3":
        size = 0
        for byte in data[6:10]:
            size = (size << 7) | byte
        data = data[10 + size:]
    if len(data) > 128 and data[-128:-125] == b"TAG":
        data = data[:-128]
    return data


def write_mp3(path, rng, streams, title, artist, album, track, compact=False):
    stream = rng.choice(streams)
    if compact:
        with open(path, "wb") as out:
            out.write(id3v2_tag(rng, title, artist, album, track, 0))
            out.write(stream[:1024] + stream[-512:] + id3v1_tag(title, artist, album))
        return
    picture = rng.randint(20 * 1024, 60 * 1024) if rng.random() < 0.2 else 0
    head = id3v2_tag(rng, title, artist, album, track, picture) + stream[:HEAD_BYTES]
    tail = stream[-TAIL_BYTES:] + id3v1_tag(title, artist, album)
    size = rng.randint(3 << 20, 8 << 20)
    with open(path, "wb") as out:
        out.write(head)
        # Frames where a reader that samples the stream looks (mp3info: a quarter in).
        out.seek((size // 4) & ~4095)
        out.write(stream[HEAD_BYTES // 2:HEAD_BYTES // 2 + 4096])
        out.seek(size - len(tail))
        out.write(tail)


def write_wav(path, rng, stream, layer_three):
    with open(path, "wb") as out:
        if layer_three:
            # The program's own WAV Layer III layout: "fact" at byte 52, the audio at byte 72.
            fmt = struct.pack("<HHIIHHHHIHHH", 0x55, 2, 44100, 16000, 1, 0, 12, 1, 2, 417, 1,
                              1393) + b"\x43\xad"
            data = stream[:HEAD_BYTES]
            out.write(b"RIFF" + struct.pack("<I", 64 + len(data)) + b"WAVE")
            out.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
            out.write(b"fact" + struct.pack("<II", 4, 0) + b"data" + struct.pack("<I", len(data)))
            out.write(data)
        else:
            out.write(b"RIFF\x24\x00\x00\x00WAVEfmt " + rng.randbytes(2048))


def fill_directory(directory, count, rng, streams, artist, album, picture, compact=False):
    """count files, nine in ten MP3 files, the rest the other kinds."""
    os.makedirs(directory)
    for slot in range(1, count + 1):
        kind = rng.random()
        title = "%s %s" % (rng.choice(WORDS), rng.choice(WORDS))
        if kind < 0.9:
            name = "%02d - %s.mp3" % (slot, title) if count < 100 else "%s - %s %d.mp3" % (
                artist, title, slot)
            write_mp3(os.path.join(directory, name), rng, streams, title, artist, album, slot,
                      compact)
        elif kind < 0.94:
            with open(os.path.join(directory, "cover %d.jpg" % slot), "wb") as out:
                out.write(picture[:rng.randint(1024, len(picture))])
        elif kind < 0.96:
            with open(os.path.join(directory, "%s %d.m3u" % (album, slot)), "w") as out:
                out.write("#EXTM3U\r\n01 - %s.mp3\r\n" % title)
        elif kind < 0.98:
            with open(os.path.join(directory, "notes %d.txt" % slot), "w") as out:
                out.write("liner notes of %s\n" % album)
        else:
            write_wav(os.path.join(directory, "take %d.wav" % slot), rng, rng.choice(streams),
                      kind < 0.99)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("directory")
    parser.add_argument("files", type=int)
    parser.add_argument("--seed", type=int, default=16)
    parser.add_argument("--compact", action="store_true", help="small MP3 files (see above)")
    parser.add_argument("--flat", action="store_true", help="all files in one directory")
    args = parser.parse_args()
    if os.path.exists(args.directory):
        sys.exit("%s exists; remove it first" % args.directory)
    rng = random.Random("%d/%d" % (args.seed, args.files))
    streams = []
    for name in STREAMS:
        with open(os.path.join(DATA, name), "rb") as source:
            streams.append(bare_stream(source.read()))
    picture = b"\xff\xd8\xff\xe0" + rng.randbytes(64 * 1024)

    os.makedirs(args.directory)
    if args.flat:
        fill_directory(os.path.join(args.directory, "All"), args.files, rng, streams, "Various",
                       "All", picture, args.compact)
        with open(os.path.join(args.directory, ".complete"), "w") as out:
            out.write("%d files\n" % args.files)
        print("%s: %d files in one directory" % (args.directory, args.files))
        return
    big_directories = max(1, args.files // 50000) if args.files >= 2 * BIG_DIRECTORY else 0
    made = 0
    directories = 0
    for index in range(big_directories):
        if made >= args.files:
            break
        count = min(BIG_DIRECTORY, args.files - made)
        fill_directory(os.path.join(args.directory, "Singles %d" % (index + 1)), count, rng,
                       streams, "Various", "Singles %d" % (index + 1), picture, args.compact)
        made += count
        directories += 1
    album = 0
    while made < args.files:
        count = min(rng.randint(20, 50), args.files - made)
        artist = "Artist %04d" % (album // 4)
        name = "%s %s" % (rng.choice(WORDS), rng.choice(WORDS))
        fill_directory(os.path.join(args.directory, artist, "%04d %s" % (album, name)), count,
                       rng, streams, artist, name, picture, args.compact)
        made += count
        album += 1
        directories += 1
    with open(os.path.join(args.directory, ".complete"), "w") as out:
        out.write("%d files\n" % made)
    print("%s: %d files in %d directories" % (args.directory, made, directories))


if __name__ == "__main__":
    main()
