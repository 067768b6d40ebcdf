#!/usr/bin/python3
"""Tag fields of `sorbatix LIST DIR - -Json` against independent readers.

Makes one-second MP3 files with ffmpeg and tags them in every way the tools of the day do:
the id3v2 tool (ID3v2.3 and ID3v1), ffmpeg (ID3v2.3 with UTF-16 texts, ID3v2.4 with UTF-8,
ID3v2.3 with ID3v1), mutagen (APEv2; ID3v2.4 and 2.3 with album artist, two discs' numbers,
track totals, composer, comments, compilation, encoder, covers, replay gain, several genres; a
year given by TDRL alone), and hand-made ID3v2.2, unsynchronised ID3v2.3 tags and an ID3v2.3
tag with an extended header. Then artist, title and album of every record must be what
mutagen reads, and what ffprobe reads where it reads that kind of tag; every other field as
mutagen reads it.

usage: check_tag_fields.py SORBATIX WORK_DIRECTORY     exit 0 when all agree, else 1
"""

import json
import os
import shutil
import subprocess
import sys

import mutagen.apev2
import mutagen.id3
from mutagen.id3 import (APIC, COMM, TALB, TCMP, TCOM, TCON, TDRC, TDRL, TIT2, TPE1, TPE2, TPOS,
                         TRCK, TSSE, TXXX)

SORBATIX, WORK = sys.argv[1], sys.argv[2]
# Files that ffprobe reads otherwise than the ID3v2 standard (and mutagen and TagLib) do.
FFPROBE_DIFFERS = {
    # ffmpeg takes a frame's size in the unsynchronised bytes of the tag, so with a whole-tag
    # unsynchronised ID3v2.3 tag it cuts a title holding FF bytes short.
    "id3v23-unsync.mp3": ("title",),
}
MUSIC = os.path.join(WORK, "music")


def run(*command):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def syncsafe(size):
    return bytes([(size >> 21) & 0x7F, (size >> 14) & 0x7F, (size >> 7) & 0x7F, size & 0x7F])


def frame23(frame_id, text):
    body = b"\x00" + text.encode("latin-1")
    return frame_id + len(body).to_bytes(4, "big") + b"\x00\x00" + body


def frame22(frame_id, text):
    body = b"\x00" + text.encode("latin-1")
    return frame_id + len(body).to_bytes(3, "big") + body


def unsynchronised(data):
    out = bytearray()
    for i, byte in enumerate(data):
        out.append(byte)
        following = data[i + 1] if i + 1 < len(data) else 0
        if byte == 0xFF and (following >= 0xE0 or following == 0):
            out.append(0)
    return bytes(out)


def with_tag_in_front(source, target, tag):
    with open(source, "rb") as handle:
        audio = handle.read()
    with open(target, "wb") as handle:
        handle.write(tag + audio)


def make_files():
    os.makedirs(MUSIC, exist_ok=True)
    base = os.path.join(WORK, "base.mp3")
    run("ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=1",
        "-c:a", "libmp3lame", "-b:a", "128k", "-id3v2_version", "0", "-write_xing", "0", base)
    names = []

    def copy(name):
        path = os.path.join(MUSIC, name)
        shutil.copyfile(base, path)
        names.append(name)
        return path

    path = copy("id3v2-tool.mp3")
    run("id3v2", "-a", "Tool Artist", "-t", "Tool Title", "-A", "Tool Album", "-T", "7",
        "-y", "2003", path)
    path = copy("id3v2-tool-v1-only.mp3")
    run("id3v2", "-1", "-a", "Old Artist", "-t", "Old Title", "-A", "Old Album", "-y", "1999",
        path)
    for version, name in (("3", "ffmpeg-v23-utf16.mp3"), ("4", "ffmpeg-v24-utf8.mp3")):
        target = os.path.join(MUSIC, name)
        run("ffmpeg", "-v", "error", "-y", "-i", base, "-c", "copy", "-id3v2_version", version,
            "-metadata", "artist=Sigur R\u00f3s", "-metadata", "title=Hopp\u00edpolla \u2013 \u2603",
            "-metadata", "album=\u65e5\u672c\u8a9e v2." + version, "-metadata", "track=4/9",
            "-metadata", "date=2005", target)
        names.append(name)
    # ffmpeg writes an ID3v1 tag only beside an ID3v2 one; the ID3v2 values come first.
    target = os.path.join(MUSIC, "ffmpeg-v23-and-v1.mp3")
    run("ffmpeg", "-v", "error", "-y", "-i", base, "-c", "copy", "-id3v2_version", "3",
        "-write_id3v1", "1", "-metadata", "artist=Both Artist", "-metadata", "title=Both Title",
        "-metadata", "album=Both Album", target)
    names.append("ffmpeg-v23-and-v1.mp3")
    path = copy("apev2.mp3")
    ape = mutagen.apev2.APEv2()
    ape["Artist"] = "Ape Artist \u00e9"
    ape["Title"] = "Ape Title"
    ape["Album"] = "Ape Album"
    ape["Track"] = "11"
    ape["Year"] = "2011"
    ape.save(path)
    # ID3v2.2: three-letter frame names, three-byte sizes.
    body = frame22(b"TT2", "Old Style Title") + frame22(b"TP1", "Old Style Artist") + \
        frame22(b"TAL", "Old Style Album")
    with_tag_in_front(base, os.path.join(MUSIC, "id3v22.mp3"),
                      b"ID3\x02\x00\x00" + syncsafe(len(body)) + body)
    names.append("id3v22.mp3")
    # ID3v2.3 with the unsynchronisation flag: every FF before E0 and more (or 00) gets a 00.
    body = frame23(b"TIT2", "Unsync \u00ff\u00ff\u00ff\u00e0 Title") + \
        frame23(b"TPE1", "Unsync Artist \u00ff") + frame23(b"TALB", "Unsync Album")
    body = unsynchronised(body)
    with_tag_in_front(base, os.path.join(MUSIC, "id3v23-unsync.mp3"),
                      b"ID3\x03\x00\x80" + syncsafe(len(body)) + body)
    names.append("id3v23-unsync.mp3")
    # An album of two discs as a tagger writes it, in ID3v2.4 and in 2.3.
    for disc, version in ((1, 4), (2, 4), (1, 3)):
        name = "disc%d-v2%d.mp3" % (disc, version)
        path = copy(name)
        tags = mutagen.id3.ID3()
        tags.add(TIT2(encoding=3, text="Disc %d Opener" % disc))
        tags.add(TPE1(encoding=3, text="Guest Singer"))
        tags.add(TALB(encoding=3, text="Double Album"))
        tags.add(TPE2(encoding=3, text="Various Artists"))
        tags.add(TRCK(encoding=3, text="1/3"))
        tags.add(TPOS(encoding=3, text="%d/2" % disc))
        tags.add(TCOM(encoding=3, text="J. S. Composer"))
        tags.add(TCMP(encoding=3, text="1"))
        tags.add(TSSE(encoding=3, text="Hand Encoder 1.0"))
        tags.add(TDRC(encoding=3, text="2001"))
        tags.add(TCON(encoding=3, text=["Rock", "Pop"] if version == 4 else ["Jazz"]))
        tags.add(COMM(encoding=3, lang="eng", desc="iTunNORM", text="00000A 00000B"))
        tags.add(COMM(encoding=1, lang="eng", desc="", text="Disc %d, \u00e9t\u00e9" % disc))
        tags.add(APIC(encoding=3, mime="image/png", type=3, desc="front", data=b"\x89PNG" * 40))
        if disc == 1:
            tags.add(APIC(encoding=3, mime="image/png", type=4, desc="back", data=b"\x89PNG" * 9))
        tags.add(TXXX(encoding=3, desc="REPLAYGAIN_TRACK_GAIN", text="-6.50 dB"))
        tags.add(TXXX(encoding=3, desc="REPLAYGAIN_ALBUM_GAIN", text="-7.25 dB"))
        tags.save(path, v2_version=version)
    path = copy("tdrl-only.mp3")
    tags = mutagen.id3.ID3()
    tags.add(TIT2(encoding=3, text="Released"))
    tags.add(TDRL(encoding=3, text="2004-03-01"))
    tags.add(TCMP(encoding=3, text="0"))
    tags.save(path, v2_version=4)
    # ID3v2.3 with an extended header (size 6, no CRC, padding 0) in front of its frames.
    body = BigEndian32(6) + b"\x00\x00" + BigEndian32(0) + frame23(b"TIT2", "Extended Title") + \
        frame23(b"TPE1", "Extended Artist") + frame23(b"TPE2", "Extended Band") + \
        frame23(b"TPOS", "3/4")
    with_tag_in_front(base, os.path.join(MUSIC, "id3v23-extended-header.mp3"),
                      b"ID3\x03\x00\x40" + syncsafe(len(body)) + body)
    names.append("id3v23-extended-header.mp3")
    return names


def BigEndian32(value):
    return value.to_bytes(4, "big")


def number_and_total(text):
    if not text:
        return None, None
    number, _, total = text.partition("/")
    return (int(number) if number.strip().isdigit() else None,
            int(total) if total.strip().isdigit() else None)


def gain(text):
    return float(text.split()[0]) if text else None


def mutagen_fields(path):
    """Every tag field as mutagen reads it (ID3v2 or ID3v1, else APEv2)."""
    try:
        tags = mutagen.id3.ID3(path)
    except mutagen.id3.ID3NoHeaderError:
        tags = None
    if tags is not None and len(tags.keys()) > 0:
        def text(frame_id):
            frame = tags.get(frame_id)
            return str(frame.text[0]) if frame is not None and frame.text else None

        def user_text(description):
            frames = [f for f in tags.getall("TXXX") if f.desc.upper() == description]
            return str(frames[0].text[0]) if frames and frames[0].text else None

        track, track_total = number_and_total(text("TRCK"))
        disc, disc_total = number_and_total(text("TPOS"))
        year = text("TDRC") or text("TDRL") or text("TDOR")
        comments = tags.getall("COMM")
        plain = [c for c in comments if c.desc == ""]
        comment = (plain or comments or [None])[0]
        compilation = text("TCMP")
        genres = tags["TCON"].genres if "TCON" in tags else []
        return {"artist": text("TPE1"), "title": text("TIT2"), "album": text("TALB"),
                "track": track, "track_total": track_total, "disc": disc,
                "disc_total": disc_total, "album_artist": text("TPE2"),
                "composer": text("TCOM"), "encoder": text("TSSE"),
                "comment": str(comment.text[0]) if comment is not None and comment.text else None,
                "compilation": bool(int(compilation)) if compilation else None,
                "genre": "; ".join(genres) or None,
                "cover_art": len(tags.getall("APIC")),
                "replaygain_track_db": gain(user_text("REPLAYGAIN_TRACK_GAIN")),
                "replaygain_album_db": gain(user_text("REPLAYGAIN_ALBUM_GAIN")),
                "year": int(str(year)[:4]) if year else None}
    ape = mutagen.apev2.APEv2(path)

    def value(key):
        return str(ape[key]) if key in ape else None

    track, track_total = number_and_total(value("Track"))
    return {"artist": value("Artist"), "title": value("Title"), "album": value("Album"),
            "track": track, "track_total": track_total,
            "year": int(value("Year")) if value("Year") else None}


def ffprobe_fields(path):
    output = subprocess.run(
        ["ffprobe", "-v", "error", "-show_entries", "format_tags=artist,title,album", "-of",
         "json", path], check=True, capture_output=True, text=True).stdout
    tags = json.loads(output).get("format", {}).get("tags", {})
    return {key: tags.get(key) for key in ("artist", "title", "album")}


def main():
    names = make_files()
    listing = subprocess.run([SORBATIX, "LIST", MUSIC, "-", "-Json"], check=True,
                             capture_output=True, text=True, cwd=WORK)
    if listing.stderr:
        print("standard error: %r" % listing.stderr)
        return 1
    records = [json.loads(line) for line in listing.stdout.splitlines()[:-1]]
    by_name = {record["name"]: record for record in records}
    problems = 0
    for name in sorted(names):
        record = by_name.get(name)
        if record is None:
            print("%s: no record" % name)
            problems += 1
            continue
        path = os.path.join(MUSIC, name)
        expected = mutagen_fields(path)
        probed = ffprobe_fields(path)
        for key in sorted(expected):
            if key == "encoder" and expected[key] is None and record[key] is not None and \
                    record[key][:4] in ("LAME", "Lavc", "Lavf"):
                continue  # no TSSE frame: the encoder of the Xing/Info frame
            if record[key] != expected[key]:
                print("%s: %s %r, mutagen %r" % (name, key, record[key], expected[key]))
                problems += 1
        for key, value in probed.items():
            # ffprobe leaves APEv2 tags of MP3 files unread: only what it gives is compared.
            if value is not None and record[key] != value and key not in FFPROBE_DIFFERS.get(name, ()):
                print("%s: %s %r, ffprobe %r" % (name, key, record[key], value))
                problems += 1
        if record["title"] is None:
            print("%s: no title at all" % name)
            problems += 1
        print("%-24s %-6s %-6s %r / %r / %r" % (name, record["id3v1"], record["id3v2"],
                                               record["artist"], record["title"], record["album"]))
    print("%d files, %d problems" % (len(names), problems))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
