#!/usr/bin/python3
"""The records of the other audio files (`sorbatix LIST DIR - -Json`) against independent readers.

DIR holds the files of tests/listing/make_audio_fixtures.sh. Every record's tag fields must be
what mutagen reads from the file's own tags (Vorbis comments, MP4 items, ID3v2 chunks); its
codec, sample rate, channels and bits per sample what ffprobe reads; its playing time what
mutagen reads, to the millisecond. A file that is no audio keeps every such field empty.

usage: check_audio_fields.py SORBATIX DIR     exit 0 when all agree, else 1
"""

import json
import subprocess
import sys

import mutagen
import mutagen.mp4

SORBATIX, DIRECTORY = sys.argv[1], sys.argv[2]
problems = []

# ffprobe's codec names as the records name the coding.
CODECS = {"flac": "FLAC", "vorbis": "Vorbis", "opus": "Opus", "aac": "AAC", "alac": "ALAC",
          "pcm_s16le": "PCM", "pcm_s16be": "PCM", "pcm_s24le": "PCM", "mp3": "MP3"}
# ffprobe's bits per sample for these codings; the others store no fixed width.
HAS_WIDTH = {"FLAC", "PCM", "ALAC"}
TAG_FIELDS = ["artist", "title", "album", "album_artist", "track", "track_total", "disc",
              "disc_total", "year", "genre", "composer", "comment", "compilation", "encoder",
              "cover_art", "replaygain_track_db", "replaygain_album_db"]
TECHNICAL = ["codec", "sample_rate_hz", "channels", "bits_per_sample", "duration_s",
             "bitrate_kbps"]


def gain(text):
    """'-6.50 dB' as -6.5."""
    return float(text.split()[0])


def number_and_total(text):
    number, _, total = text.partition("/")
    return int(number), (int(total) if total else None)


def vorbis_tags(tags, pictures):
    first = lambda key: tags[key][0] if key in tags else None
    return {
        "artist": first("ARTIST"), "title": first("TITLE"), "album": first("ALBUM"),
        "album_artist": first("ALBUMARTIST"), "track": int(first("TRACKNUMBER")),
        "track_total": int(first("TRACKTOTAL")), "disc": int(first("DISCNUMBER")),
        "disc_total": int(first("DISCTOTAL")), "year": int(first("DATE")[:4]),
        "genre": "; ".join(tags["GENRE"]), "composer": first("COMPOSER"),
        "comment": first("COMMENT"), "compilation": first("COMPILATION") == "1",
        "encoder": first("ENCODER"), "cover_art": pictures,
        "replaygain_track_db": gain(first("REPLAYGAIN_TRACK_GAIN")),
        "replaygain_album_db": gain(first("REPLAYGAIN_ALBUM_GAIN")),
    }


def mp4_tags(tags):
    text = lambda key: str(tags[key][0])
    return {
        "artist": text("\xa9ART"), "title": text("\xa9nam"), "album": text("\xa9alb"),
        "album_artist": text("aART"), "track": tags["trkn"][0][0],
        "track_total": tags["trkn"][0][1], "disc": tags["disk"][0][0],
        "disc_total": tags["disk"][0][1], "year": int(text("\xa9day")[:4]),
        "genre": text("\xa9gen"), "composer": text("\xa9wrt"), "comment": text("\xa9cmt"),
        "compilation": bool(tags["cpil"]), "encoder": text("\xa9too"),
        "cover_art": len(tags["covr"]),
        "replaygain_track_db":
            gain(tags["----:com.apple.iTunes:replaygain_track_gain"][0].decode()),
        "replaygain_album_db":
            gain(tags["----:com.apple.iTunes:replaygain_album_gain"][0].decode()),
    }


def id3_tags(tags):
    text = lambda key: str(tags[key].text[0])
    track, track_total = number_and_total(text("TRCK"))
    disc, disc_total = number_and_total(text("TPOS"))
    return {
        "artist": text("TPE1"), "title": text("TIT2"), "album": text("TALB"),
        "album_artist": text("TPE2"), "track": track, "track_total": track_total,
        "disc": disc, "disc_total": disc_total, "year": int(text("TDRC")[:4]),
        "genre": text("TCON"), "composer": text("TCOM"),
        "comment": [c.text[0] for c in tags.getall("COMM") if c.desc == ""][0],
        "compilation": text("TCMP") == "1", "encoder": text("TSSE"),
        "cover_art": len(tags.getall("APIC")),
        "replaygain_track_db": gain(text("TXXX:REPLAYGAIN_TRACK_GAIN")),
        "replaygain_album_db": gain(text("TXXX:REPLAYGAIN_ALBUM_GAIN")),
    }


def expected_tags(path, audio):
    if audio.tags is None or len(audio.tags.keys()) == 0:
        pictures = len(getattr(audio, "pictures", []))
        empty = {name: None for name in TAG_FIELDS}
        empty["cover_art"] = pictures if pictures else None
        return empty
    if isinstance(audio, mutagen.mp4.MP4):
        return mp4_tags(audio.tags)
    if path.endswith((".aiff", ".wav")):
        return id3_tags(audio.tags)
    pictures = len(getattr(audio, "pictures", [])) + len(audio.tags.get("METADATA_BLOCK_PICTURE", []))
    return vorbis_tags(audio.tags, pictures)


def probe(path):
    result = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                             "stream=codec_name,sample_rate,channels,bits_per_sample,"
                             "bits_per_raw_sample", "-of", "json", path],
                            check=True, capture_output=True, text=True)
    return json.loads(result.stdout)["streams"][0]


def check(record):
    path, where = record["path"], record["name"]
    try:
        audio = mutagen.File(path)
    except mutagen.MutagenError:
        audio = None
    if audio is None:
        # No audio at all: TagLib cannot read it either, and no such field is filled.
        for name in TECHNICAL + TAG_FIELDS:
            if record[name] is not None:
                problems.append("%s: %s %r for a file that is no audio" % (where, name, record[name]))
        return
    stream = probe(path)
    codec = CODECS.get(stream["codec_name"])
    width = int(stream.get("bits_per_raw_sample") or stream.get("bits_per_sample") or 0)
    expected = {
        "codec": codec,
        "sample_rate_hz": int(stream["sample_rate"]),
        "channels": stream["channels"],
        "bits_per_sample": width if codec in HAS_WIDTH else None,
    }
    for name, value in expected.items():
        if record[name] != value:
            problems.append("%s: %s %r, ffprobe %r" % (where, name, record[name], value))
    if record["duration_s"] is None or abs(record["duration_s"] - audio.info.length) > 0.0015:
        problems.append("%s: duration_s %r, mutagen %r" % (where, record["duration_s"],
                                                            audio.info.length))
    # The bit rates of the readers differ (container and tags counted or not): only one is given.
    if not record["bitrate_kbps"]:
        problems.append("%s: no bitrate_kbps" % where)
    for name, value in expected_tags(path, audio).items():
        if record[name] != value:
            problems.append("%s: %s %r, mutagen %r" % (where, name, record[name], value))


def main():
    listing = subprocess.run([SORBATIX, "LIST", DIRECTORY, "-", "-Json"], check=True,
                             capture_output=True, text=True).stdout
    records = [json.loads(line) for line in listing.splitlines()[:-1]]
    audio = [record for record in records if record["category"] == "audio"]
    for record in audio:
        check(record)
    names = sorted(record["name"] for record in audio)
    for name in ("tagged.flac", "tagged.ogg", "tagged.opus", "tagged.m4a", "tagged.aiff",
                 "tagged.wav", "flac-named.ogg", "not-audio.flac"):
        if name not in names:
            problems.append("no record of %s" % name)
    for text in problems:
        print(text)
    print("%d audio records, %d problems" % (len(audio), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
