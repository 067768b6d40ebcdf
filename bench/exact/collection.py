#!/usr/bin/env python3
"""Makes a collection of MP3 files of every kind the analysis meets today and checks -Exact
against independent counts: for every file with a Xing/Info/VBRI header the playing time must
lie within 0.1 % of its frame count (ffprobe -count_packets: whole audio frames present) and
the bit rate within 1 kbit/s of ffprobe's. Prints the files outside, and the counts by kind.

    collection.py EXACT_REPORT WORK_DIRECTORY

EXACT_REPORT is the bench helper bench/exact/exact_report.cpp. Needs lame, ffmpeg, ffprobe and
mid3v2 (python3-mutagen). ffprobe reads nothing of a file with two ID3v2 tags, so every file
is measured by ffprobe without its ID3v2 tags (the audio and any tag at its end unchanged).
"""

import os
import struct
import subprocess
import sys

KINDS = [
    "no-tag",         # lame's own output: its Info or Xing frame, no tag
    "id3v2.3",        # lame's ID3v2.3 tag in front
    "id3v2.4-footer", # an ID3v2.4 tag with a footer (written here: no tagger writes one)
    "two-tags",       # lame's ID3v2.3 tag, then mid3v2's ID3v2.4 tag
    "cover-art",      # lame's ID3v2.3 tag with a picture of 30 to 110 KB, and ID3v1
    "tag-past-end",   # an ID3v2.3 tag whose size runs past the end: no audio
    "crc",            # every frame with a CRC (lame -p)
    "ffmpeg-info",    # ffmpeg's file: its ID3v2.4 tag and its Info/Xing frame
    "truncated",      # lame's file cut after 40 to 60 % of its bytes
]

# (lame switches, sampling rate, channels, seconds): CBR, VBR and ABR over every version.
VARIANTS = [
    (["-b", "128"], 44100, 2, 3), (["-b", "320"], 48000, 2, 2), (["-b", "64"], 32000, 1, 4),
    (["-b", "32"], 22050, 1, 5), (["-b", "8"], 8000, 1, 3), (["-b", "160", "-m", "s"], 44100, 2, 2),
    (["-b", "96"], 24000, 2, 3), (["-b", "48"], 16000, 1, 4), (["-b", "24"], 12000, 1, 3),
    (["-V", "0"], 44100, 2, 3), (["-V", "2"], 44100, 2, 4), (["-V", "4"], 44100, 2, 2),
    (["-V", "6"], 44100, 2, 5), (["-V", "9"], 44100, 2, 3), (["-V", "3"], 22050, 1, 4),
    (["-V", "5"], 16000, 1, 3), (["-V", "7"], 11025, 1, 4), (["-V", "6"], 8000, 1, 5),
    (["-V", "2"], 32000, 2, 3), (["-V", "4"], 48000, 1, 2), (["-V", "8"], 22050, 2, 3),
    (["--abr", "96"], 44100, 2, 3), (["--abr", "160"], 48000, 2, 2), (["--abr", "64"], 22050, 1, 4),
]


def run(arguments, **options):
    return subprocess.run(arguments, check=True, capture_output=True, **options)


def signal(work, rate, channels, seconds):
    path = os.path.join(work, "s%d-%d-%d.wav" % (rate, channels, seconds))
    if not os.path.exists(path):
        tone = "0.35*sin(2*PI*(100+2500*t)*t)"
        noise = "0.2*(random(0)*2-1)*(0.6+0.4*sin(2*PI*3*t))"
        expression = tone + "|" + noise if channels == 2 else tone + "+" + noise
        run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
             "aevalsrc='%s':s=%d:d=%d" % (expression, rate, seconds), "-c:a", "pcm_s16le", path])
    return path


def syncsafe(value):
    return bytes([(value >> 21) & 127, (value >> 14) & 127, (value >> 7) & 127, value & 127])


def id3v24_with_footer(title):
    text = b"\x03" + title.encode()
    frame = b"TIT2" + syncsafe(len(text)) + b"\x00\x00" + text
    return (b"ID3\x04\x00\x10" + syncsafe(len(frame)) + frame +
            b"3DI\x04\x00\x10" + syncsafe(len(frame)))


def tags_in_front(data):
    """Bytes taken by the ID3v2 tags at the start of data."""
    at = 0
    while data[at:at + 3] == b"ID3" and len(data) - at >= 10:
        size = 10 + ((data[at + 6] << 21) | (data[at + 7] << 14) | (data[at + 8] << 7) | data[at + 9])
        if data[at + 5] & 0x10:
            size += 10
        at += size
    return at


def make(work, out, index, kind, variant):
    switches, rate, channels, seconds = variant
    source = signal(work, rate, channels, seconds)
    name = os.path.join(out, "%s-%02d.mp3" % (kind, index))
    lame = ["lame", "--quiet"] + switches
    if channels == 1 and "-m" not in switches:
        lame += ["-m", "m"]
    if kind == "no-tag":
        run(lame + [source, name])
    elif kind == "id3v2.3":
        run(lame + ["--id3v2-only", "--tt", "Title %d" % index, source, name])
    elif kind == "id3v2.4-footer":
        run(lame + [source, name + ".plain"])
        with open(name + ".plain", "rb") as plain, open(name, "wb") as tagged:
            tagged.write(id3v24_with_footer("Footer %d" % index) + plain.read())
        os.remove(name + ".plain")
    elif kind == "two-tags":
        run(lame + ["--id3v2-only", "--tt", "First", source, name + ".first"])
        run(lame + [source, name + ".second"])
        run(["mid3v2", "-t", "Second %d" % index, name + ".second"])
        with open(name + ".first", "rb") as first, open(name + ".second", "rb") as second:
            head = first.read()
            data = head[:tags_in_front(head)] + second.read()
        with open(name, "wb") as tagged:
            tagged.write(data)
        os.remove(name + ".first")
        os.remove(name + ".second")
    elif kind == "cover-art":
        side = 200 + 40 * (index % 4)
        cover = os.path.join(work, "cover-%d.jpg" % side)
        if not os.path.exists(cover):
            run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                 "cellauto=s=%dx%d:rule=110,format=yuvj420p" % (side, side), "-frames:v", "1",
                 "-q:v", "2", cover])
        run(lame + ["--add-id3v2", "--tt", "Cover %d" % index, "--ti", cover, source, name])
    elif kind == "tag-past-end":
        run(lame + ["--id3v2-only", "--pad-id3v2-size", str(4000 + 500 * index), source, name])
        with open(name, "rb") as whole:
            data = whole.read()
        with open(name, "wb") as cut:
            cut.write(data[:tags_in_front(data) // 2])
    elif kind == "crc":
        run(lame + ["-p", source, name])
    elif kind == "ffmpeg-info":
        ffmpeg = ["ffmpeg", "-v", "error", "-y", "-i", source, "-ar", str(rate), "-c:a", "libmp3lame"]
        if switches[0] == "-b":
            ffmpeg += ["-b:a", switches[1] + "k"]
        elif switches[0] == "-V":
            ffmpeg += ["-q:a", switches[1]]
        else:
            ffmpeg += ["-b:a", switches[1] + "k", "-abr", "1"]
        if channels == 1:
            ffmpeg += ["-ac", "1"]
        run(ffmpeg + [name])
    elif kind == "truncated":
        run(lame + [source, name])
        with open(name, "rb") as whole:
            data = whole.read()
        with open(name, "wb") as cut:
            cut.write(data[:len(data) * (40 + index % 21) // 100])
    return name


def ffprobe(path):
    text = run(["ffprobe", "-v", "error", "-count_packets", "-select_streams", "a:0",
                "-show_entries", "stream=bit_rate,nb_read_packets,sample_rate",
                "-of", "default=noprint_wrappers=1", path]).stdout.decode()
    values = dict(line.split("=", 1) for line in text.splitlines() if "=" in line)
    return (float(values.get("bit_rate", "0") or 0), int(values.get("nb_read_packets", "0") or 0))


def samples_per_frame(layer, frequency):
    if layer == 1:
        return 384
    if layer == 2 or frequency >= 32000:
        return 1152
    return 576


def main():
    report, work = sys.argv[1], sys.argv[2]
    out = os.path.join(work, "collection")
    os.makedirs(out, exist_ok=True)
    files = []
    for kind in KINDS:
        for index, variant in enumerate(VARIANTS):
            files.append((kind, make(work, out, index, kind, variant)))
    lines = run([report] + [path for _, path in files]).stdout.decode().splitlines()
    rows = {line.split("\t")[0]: line.split("\t") for line in lines}

    counts = {kind: {"files": 0, "header": 0, "time": 0, "rate": 0, "valid": 0} for kind in KINDS}
    outside = []
    for kind, path in files:
        fields = rows[path]
        plain_valid, exact_valid = int(fields[1]), int(fields[4])
        exact_seconds, exact_kbits = float(fields[5]), int(fields[6])
        vbr, layer, frequency = fields[7], int(fields[8]), int(fields[9])
        count = counts[kind]
        count["files"] += 1
        if kind == "tag-past-end":
            if plain_valid or exact_valid:
                count["valid"] += 1
                outside.append((kind, path, "valid although the tag runs past the end"))
            continue
        if not (plain_valid and exact_valid):
            count["valid"] += 1
            outside.append((kind, path, "not valid (default %d, -Exact %d)" % (plain_valid, exact_valid)))
            continue
        if vbr == "none":
            continue
        count["header"] += 1
        with open(path, "rb") as whole:
            data = whole.read()
        stripped = path + ".audio"
        with open(stripped, "wb") as audio:
            audio.write(data[tags_in_front(data):])
        probe_bits, packets = ffprobe(stripped)
        os.remove(stripped)
        counted = packets * samples_per_frame(layer, frequency) / frequency
        if counted <= 0 or abs(exact_seconds - counted) > 0.001 * counted:
            count["time"] += 1
            frame = samples_per_frame(layer, frequency) / frequency
            outside.append((kind, path, "%s: %.4f s, frame count %d gives %.4f s (%+.2f %%, %+.2f "
                            "frames)" % (vbr, exact_seconds, packets, counted,
                                         100 * (exact_seconds - counted) / counted if counted else 0,
                                         (exact_seconds - counted) / frame)))
        if abs(exact_kbits - probe_bits / 1000) > 1:
            count["rate"] += 1
            outside.append((kind, path, "%s: %d kbit/s, ffprobe %.1f" % (vbr, exact_kbits,
                                                                         probe_bits / 1000)))

    for kind, path, why in outside:
        print("outside: %-15s %s: %s" % (kind, os.path.basename(path), why))
    print()
    print("| kind | files | with a VBR header | time outside 0.1 % | rate outside 1 kbit/s | "
          "validity wrong |")
    print("|---|---|---|---|---|---|")
    total = {"files": 0, "header": 0, "time": 0, "rate": 0, "valid": 0}
    for kind in KINDS:
        count = counts[kind]
        for key in total:
            total[key] += count[key]
        print("| %s | %d | %d | %d | %d | %d |" % (kind, count["files"], count["header"],
                                                   count["time"], count["rate"], count["valid"]))
    print("| all | %d | %d | %d | %d | %d |" % (total["files"], total["header"], total["time"],
                                                total["rate"], total["valid"]))


if __name__ == "__main__":
    main()
