#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into fuzz/corpus/<target>/.

The targets read their choices with FuzzedDataProvider, which takes numbers and flags
from the END of the input and strings from its front, so each seed is its payload
followed by the choice bytes in reverse order of consumption. Run from the repository
root after a WAV Layer III file has been made: fuzz/make_corpus.py <file.wav>.
"""
import os
import sys

DATA = "tests/data"
PAYLOAD = 600  # bytes of each sample: the header and a few frames are what matters


def write(target, name, payload):
    folder = os.path.join("fuzz", "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as seed:
        seed.write(payload)


def head(path, size=PAYLOAD):
    with open(path, "rb") as sample:
        return sample.read(size)


def words(items):
    """Word-list input: each word from the front ending in a backslash and a blank, its mark
    index (0 "", 1 " ", 2 "/", 3 "-") among the bytes at the end, first word last."""
    front = b"".join(word.encode("latin-1") + b"\\ " for word, _ in items)
    back = bytes(mark for _, mark in reversed(items))
    return front + back


def main():
    wav = head(sys.argv[1], 72 + PAYLOAD)
    samples = sorted(f for f in os.listdir(DATA) if f.endswith(".mp3"))
    # frame_header_fuzzer: payload, then the hole flag and the tag flag.
    for sample in samples:
        write("frame_header_fuzzer", sample, head(os.path.join(DATA, sample)) + b"\0\0")
        write("frame_header_fuzzer", sample + ".tag", head(os.path.join(DATA, sample)) + b"\0\1")
    write("frame_header_fuzzer", "wav-layer3", wav + b"\0\0")
    write("frame_header_fuzzer", "short", b"\xff\xfb\x90" + b"\0\0")

    # wav_listing_fuzzer: payload, then the hole flag, the filter index and the name index.
    pcm = (b"RIFF\x24\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x44\xac\x00\x00"
           b"\x88\x58\x01\x00\x02\x00\x10\x00data\x00\x00\x00\x00")
    write("wav_listing_fuzzer", "wav-layer3", wav + b"\0\0\0")
    write("wav_listing_fuzzer", "wav-layer3-upper", wav + b"\0\1\1")
    write("wav_listing_fuzzer", "wav-pcm", pcm + b"\0\0\0")
    write("wav_listing_fuzzer", "mp3", head(os.path.join(DATA, samples[0])) + b"\0\0\2")

    # command_line_fuzzer: split mode (text, separator index, 1) and tail mode (arguments
    # ending in a backslash and a blank, the argument count, 0).
    for name, text, separators in [
        ("list", "LIST C:\\MP3 OUT.LST -r", 0),
        ("quotes", 'LIST -r "C:\\My Music" X.LST', 0),
        ("open-quote", 'LIST "C:\\My Music', 0),
        ("filter", "MP3+AUDIO++GR", 1),
        ("switches", "/? -STAT=2 A/ B MY-SONG.MP3", 0),
    ]:
        write("command_line_fuzzer", name, text.encode("latin-1") + bytes([separators, 1]))
    for name, arguments in [
        ("tail-list", ["LIST", "/home/me/Hip-Hop", "out.lst", "-r", "-Stat=3", "-Show=mp3+audio"]),
        ("tail-target", ["MP3TOWAV", "My Song.mp3", "-Target=/music/My Dir"]),
        ("tail-utf8", ["list", "Caf\u00e9 \u00fcber", "e\u0301", "\x1b[31m"]),
    ]:
        front = b"".join(a.encode("utf-8") + b"\\ " for a in arguments)
        write("command_line_fuzzer", name, front + bytes([len(arguments), 0]))

    # number_format_fuzzer: from the end the symbol set, the pattern choice and index, the
    # 8 value bytes and the 4 seconds bytes (integers read from the end, low byte last).
    for name, pattern, value, seconds in [
        ("grouped", 1, 0x40C81CD6E631F8A1, 0x43E1D6C9),  # 12345.6789, 451.678
        ("decimals", 7, 0x40C81CD5C28F5C29, 0x45610800),  # 12345.67, 3600.5
        ("nan", 0, 0x7FF8000000000000, 0x7FC00000),
        ("infinity", 2, 0x7FF0000000000000, 0x7F800000),
        ("negative", 6, 0xC1E0000000000000, 0xBF800000),
    ]:
        tail = seconds.to_bytes(4, "little") + value.to_bytes(8, "little")
        write("number_format_fuzzer", name, tail + bytes([pattern, 0, 0]))

    # list_arguments_fuzzer and mp3towav_arguments_fuzzer: word lists.
    for name, items in [
        ("complete", [("music", 1), ("out.lst", 1), ("r", 3), ("STAT=3", 3), ("SHOW=MP3+AU", 3)]),
        ("errors", [("a", 1), ("b", 1), ("c", 1), ("STAT=9", 3), ("bogus", 2)]),
        ("help", [("?", 2), ("USA", 3), ("VL", 3), ("EMPTY", 3), ("F", 3)]),
    ]:
        write("list_arguments_fuzzer", name, words(items))
    for name, items in [
        ("file", [("song.mp3", 1)]),
        ("target", [("song", 1), ('Target="My Dir"', 3)]),
        ("wildcard", [("song.*", 1)]),
        ("errors", [("a", 1), ("b", 1), ("X", 2), ("Target=..", 3)]),
    ]:
        write("mp3towav_arguments_fuzzer", name, words(items))


if __name__ == "__main__":
    main()
