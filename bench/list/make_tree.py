#!/usr/bin/env python3
"""Makes a benchmark collection: FILES files in directories of PER_DIRECTORY files, grouped
under artist directories, mostly real small MP3 files (copies of tests/data/), some pictures,
playlists, WAV and text files.

usage: make_tree.py DIRECTORY FILES [PER_DIRECTORY]
"""

import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "..", "tests", "data")
MP3S = [
    "stereo-128k-44100.mp3",
    "id3v1-tag-128k.mp3",
    "mono-64k-32000.mp3",
    "mpeg2-mono-64k-22050.mp3",
    "mpeg25-mono-32k-11025.mp3",
    "layer2-192k-48000.mp3",
    "id3v2-in-front-128k.mp3",
]


def main():
    root = sys.argv[1]
    total = int(sys.argv[2])
    per_directory = int(sys.argv[3]) if len(sys.argv) > 3 else 100
    sources = [os.path.join(DATA, name) for name in MP3S]
    picture = os.path.join(HERE, "..", "..", "samples", "Rock", "cover.jpg")
    os.makedirs(root, exist_ok=True)
    made = 0
    album = 0
    while made < total:
        directory = os.path.join(root, "Artist %03d" % (album // 10), "Album %05d" % album)
        os.makedirs(directory, exist_ok=True)
        for slot in range(min(per_directory, total - made)):
            kind = made % 100
            if kind < 90:
                source = sources[made % len(sources)]
                shutil.copyfile(source, os.path.join(directory, "Track %04d.mp3" % slot))
            elif kind < 95:
                shutil.copyfile(picture, os.path.join(directory, "Cover %04d.jpg" % slot))
            elif kind < 97:
                with open(os.path.join(directory, "List %04d.m3u" % slot), "w") as out:
                    out.write("#EXTM3U\r\nTrack 0000.mp3\r\n")
            elif kind < 98:
                with open(os.path.join(directory, "Take %04d.wav" % slot), "wb") as out:
                    out.write(b"RIFF\x24\x00\x00\x00WAVEfmt " + bytes(2048))
            else:
                with open(os.path.join(directory, "Notes %04d.txt" % slot), "w") as out:
                    out.write("liner notes\n")
            made += 1
        album += 1
    print("%s: %d files in %d directories" % (root, made, album))


if __name__ == "__main__":
    main()
