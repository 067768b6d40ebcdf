#!/usr/bin/env python3
"""Makes a collection of MP3 files of every kind the analysis meets and checks the playing
times with and without -Exact against a frame count of every file, beside mutagen's and
ffprobe's times on the same files.

    collection.py EXACT_REPORT WORK_DIRECTORY [OLD_EXACT_REPORT]

EXACT_REPORT is the bench helper bench/exact/exact_report.cpp; OLD_EXACT_REPORT, when given, is
the same helper built from an older tree, whose default times are measured against the same
counts (the error that a change mended). The frame count is bench/exact/frame_count.py's: whole
frames header to header, a Xing/Info/VBRI frame not counted. Bounds: without -Exact the time
within 0.1 % of the frame count for every file with a VBR header or of constant bit rate whose
first frame stands right behind its tags (that analysis searches no further); with
-Exact for every file whose frames are sound (all but "tag-past-end"). Needs lame, ffmpeg,
ffprobe, mid3v2 and python3-mutagen (/usr/bin/python3).
"""

import os
import random
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

KINDS = [
    "no-tag",          # lame's own output: its Info or Xing frame, no tag
    "id3v2.3",         # lame's ID3v2.3 tag in front
    "id3v2.4-footer",  # an ID3v2.4 tag with a footer (written here: no tagger writes one)
    "two-tags",        # lame's ID3v2.3 tag, then mid3v2's ID3v2.4 tag
    "cover-art",       # lame's ID3v2.3 tag with a picture of 30 to 110 KB, and ID3v1
    "tag-past-end",    # an ID3v2.3 tag whose size runs past the end: no audio
    "crc",             # every frame with a CRC (lame -p)
    "ffmpeg",          # ffmpeg's file: its ID3v2.4 tag and its Info/Xing frame
    "truncated",       # lame's file cut after 40 to 60 % of its bytes
    "no-header",       # lame -t: no Info/Xing frame
    "ffmpeg-no-xing",  # ffmpeg -write_xing 0
    "truncated-plain", # lame -t cut after 40 to 60 %
    "junk-in-front",   # 65 to 100 KB of random bytes in front of lame's file
    "free-format",     # lame --freeformat (bit rate index 0), 32 to 400 kbit/s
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
FREE_RATES = [400, 256, 96, 40, 24, 200, 112, 64, 32, 300, 160, 48]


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


def cut(name, index):
    with open(name, "rb") as whole:
        data = whole.read()
    with open(name, "wb") as short:
        short.write(data[:len(data) * (40 + index % 21) // 100])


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
        with open(name, "wb") as short:
            short.write(data[:tags_in_front(data) // 2])
    elif kind == "crc":
        run(lame + ["-p", source, name])
    elif kind in ("ffmpeg", "ffmpeg-no-xing"):
        ffmpeg = ["ffmpeg", "-v", "error", "-y", "-i", source, "-ar", str(rate), "-c:a", "libmp3lame"]
        if switches[0] == "-b":
            ffmpeg += ["-b:a", switches[1] + "k"]
        elif switches[0] == "-V":
            ffmpeg += ["-q:a", switches[1]]
        else:
            ffmpeg += ["-b:a", switches[1] + "k", "-abr", "1"]
        if channels == 1:
            ffmpeg += ["-ac", "1"]
        if kind == "ffmpeg-no-xing":
            ffmpeg += ["-write_xing", "0"]
        run(ffmpeg + [name])
    elif kind == "truncated":
        run(lame + [source, name])
        cut(name, index)
    elif kind == "no-header":
        run(lame + ["-t", source, name])
    elif kind == "truncated-plain":
        run(lame + ["-t", source, name])
        cut(name, index)
    elif kind == "junk-in-front":
        run(lame + [source, name + ".plain"])
        junk = random.Random(index).randbytes(65 * 1024 + 1500 * index)
        with open(name + ".plain", "rb") as plain, open(name, "wb") as joined:
            joined.write(junk + plain.read())
        os.remove(name + ".plain")
    elif kind == "free-format":
        free = ["lame", "--quiet", "--freeformat", "-b", str(FREE_RATES[index % len(FREE_RATES)])]
        if channels == 1:
            free += ["-m", "m"]
        run(free + [source, name])
    return name


def constant_rate(kind, variant):
    return variant[0][0] == "-b" and kind != "free-format"


def ffprobe_seconds(path):
    try:
        text = run(["ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                    "stream=duration:format=duration", "-of", "default=noprint_wrappers=1", path]).stdout.decode()
    except subprocess.CalledProcessError:
        return None
    for line in text.splitlines():
        key, _, value = line.partition("=")
        if key == "duration" and value not in ("", "N/A"):
            return float(value)
    return None


def mutagen_seconds(paths):
    script = ("import sys, mutagen.mp3\n"
              "for p in sys.argv[1:]:\n"
              "    try: print('%.6f' % mutagen.mp3.MP3(p).info.length)\n"
              "    except Exception: print('none')\n")
    lines = run(["/usr/bin/python3", "-c", script] + paths).stdout.decode().split()
    return [None if value == "none" else float(value) for value in lines]


def report_rows(report, paths):
    lines = run([report] + paths).stdout.decode().splitlines()
    return {line.split("\t")[0]: line.split("\t") for line in lines}


def outside(seconds, counted):
    return seconds is None or counted <= 0 or abs(seconds - counted) > 0.001 * counted


def main():
    report, work = sys.argv[1], sys.argv[2]
    old_report = sys.argv[3] if len(sys.argv) > 3 else None
    out = os.path.join(work, "collection")
    os.makedirs(out, exist_ok=True)
    files = []
    for kind in KINDS:
        for index, variant in enumerate(VARIANTS):
            files.append((kind, variant, make(work, out, index, kind, variant)))
    paths = [path for _, _, path in files]
    rows = report_rows(report, paths)
    old_rows = report_rows(old_report, paths) if old_report else {}
    counts = {}
    for line in run([sys.executable, os.path.join(HERE, "frame_count.py")] + paths).stdout.decode().splitlines():
        fields = line.split("\t")
        counts[fields[0]] = float(fields[2])
    mutagen = dict(zip(paths, mutagen_seconds(paths)))

    columns = ["files", "plain-bounded", "plain-out", "exact-bounded", "exact-out", "walked",
               "mutagen-out", "ffprobe-out", "old-out"]
    table = {kind: dict.fromkeys(columns, 0) for kind in KINDS}
    old_errors = []
    notes = []
    for kind, variant, path in files:
        fields = rows[path]
        plain_valid, plain_seconds = int(fields[1]), float(fields[2])
        exact_valid, exact_seconds = int(fields[4]), float(fields[5])
        header, walked = fields[7], fields[11] == "1"
        count = table[kind]
        count["files"] += 1
        counted = counts[path]
        if kind == "tag-past-end":
            if plain_valid or exact_valid:
                notes.append("%s: valid although its tag runs past the end" % path)
            continue
        count["walked"] += walked
        count["exact-bounded"] += 1
        if not exact_valid or outside(exact_seconds, counted):
            count["exact-out"] += 1
            notes.append("-Exact %s: %.4f s for %.4f s" % (os.path.basename(path), exact_seconds, counted))
        if outside(mutagen[path], counted):
            count["mutagen-out"] += 1
        if outside(ffprobe_seconds(path), counted):
            count["ffprobe-out"] += 1
        # Without -Exact the header must stand right behind the tags (no search past junk).
        at_start = kind != "junk-in-front"
        if at_start and (header in ("Xing", "Info", "VBRI") or constant_rate(kind, variant)):
            count["plain-bounded"] += 1
            if not plain_valid or outside(plain_seconds, counted):
                count["plain-out"] += 1
                notes.append("default %s: %.4f s for %.4f s" % (os.path.basename(path), plain_seconds, counted))
            if old_rows:
                old_seconds = float(old_rows[path][2])
                if outside(old_seconds, counted):
                    count["old-out"] += 1
                if header == "Xing" and counted > 0 and not kind.startswith("truncated"):
                    old_errors.append(100 * (old_seconds - counted) / counted)
    for note in notes:
        print(note)
    print()
    print("| kind | " + " | ".join(columns) + " |")
    print("|---" * (len(columns) + 1) + "|")
    total = dict.fromkeys(columns, 0)
    for kind in KINDS:
        for key in columns:
            total[key] += table[kind][key]
        print("| %s | " % kind + " | ".join(str(table[kind][key]) for key in columns) + " |")
    print("| all | " + " | ".join(str(total[key]) for key in columns) + " |")
    if old_errors:
        print()
        print("old default time on the %d whole files with a Xing header: %+.0f %% to %+.0f %%, "
              "median %+.0f %%"
              % (len(old_errors), min(old_errors), max(old_errors), statistics.median(old_errors)))


if __name__ == "__main__":
    main()
