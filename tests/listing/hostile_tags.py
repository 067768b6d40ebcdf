#!/usr/bin/python3
"""MP3 files with hostile tags, and LIST -Csv over them within fixed time and memory.

Each file is a short MP3 stream (tests/data/stereo-128k-44100.mp3) behind an ID3v2 tag, or
in front of an APEv2 tag, made to cost a tag reader that inflates or holds everything:

  compressed-1gib.mp3        ID3v2.4: a PRIV frame and a TIT2 frame, zlib-compressed, each
                             declaring 1 GiB inflated (and inflating to it), then a plain TPE1
  twelve-compressed.mp3      ID3v2.3: 12 compressed unknown frames (PRIV) of 1 GiB each
  title-64mib.mp3            ID3v2.4: a compressed TIT2 of 64 MiB (an 82 KB file)
  title-lying.mp3            ID3v2.3: a compressed TIT2 that declares 64 bytes, inflates to 64 MiB
  title-compressed-ok.mp3    ID3v2.3: a compressed TIT2 within the cap, read
  tiny-frames-16mib.mp3      ID3v2.3: a 16 MiB tag of 1.2 million tiny frames (TXXX, PRIV, COMM)
  ape-200001-items.mp3       APEv2: 200,001 items (title and artist, then 199,999 others)

usage:
  hostile_tags.py make DIRECTORY
  hostile_tags.py check SORBATIX WORK_DIRECTORY MOST_PEAK_MIB
      makes the files, lists each alone (1 and 64 readers) and 16 copies of each at once (64
      readers) with -Csv; fails when a field differs from what is expected, the program fails,
      or its peak resident memory passes MOST_PEAK_MIB
  hostile_tags.py measure SORBATIX WORK_DIRECTORY
      the same runs, printing wall time and peak memory of each (for a release build)
"""

import csv
import io
import os
import shutil
import subprocess
import sys
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
AUDIO = os.path.join(HERE, "..", "data", "stereo-128k-44100.mp3")
GIB = 1 << 30
MIB = 1 << 20


def syncsafe(size):
    return bytes([(size >> 21) & 0x7F, (size >> 14) & 0x7F, (size >> 7) & 0x7F, size & 0x7F])


def frame23(frame_id, body, flags=b"\x00\x00"):
    return frame_id + len(body).to_bytes(4, "big") + flags + body


def frame24(frame_id, body, flags=b"\x00\x00"):
    return frame_id + syncsafe(len(body)) + flags + body


def text(value):
    return b"\x00" + value.encode("latin-1")


def deflated_zeros(size):
    """zlib stream of size zero bytes, made a piece at a time."""
    packer = zlib.compressobj(9)
    piece = bytes(MIB)
    out = [packer.compress(piece) for _ in range(size // MIB)]
    out.append(packer.flush())
    return b"".join(out)


def deflated_text(size):
    packer = zlib.compressobj(9)
    piece = b"\x00" + b"A" * (MIB - 1)  # Latin-1 text
    out = [packer.compress(piece)]
    piece = b"A" * MIB
    out += [packer.compress(piece) for _ in range(size // MIB - 1)]
    out.append(packer.flush())
    return b"".join(out)


def id3v2(version, body, flags=0):
    return b"ID3" + bytes([version, 0, flags]) + syncsafe(len(body)) + body


def ape_tag(items):
    """APEv2 tag with a footer only: items as (key, value) pairs."""
    body = b"".join(len(value).to_bytes(4, "little") + b"\x00\x00\x00\x00" + key + b"\x00" + value
                    for key, value in items)
    footer = (b"APETAGEX" + (2000).to_bytes(4, "little") + (len(body) + 32).to_bytes(4, "little")
              + len(items).to_bytes(4, "little") + bytes(12))
    return body + footer


# The fields each file must give: (title, artist); None where the record has none.
EXPECTED = {
    "compressed-1gib.mp3": ("", "Plain Artist"),
    "twelve-compressed.mp3": ("Twelve Title", "Twelve Artist"),
    "title-64mib.mp3": ("", "Big Title Artist"),
    "title-lying.mp3": ("", "Lying Artist"),
    "title-compressed-ok.mp3": ("Compressed Title", "Ok Artist"),
    "tiny-frames-16mib.mp3": ("Tiny Frames Title", "Tiny Frames Artist"),
    "ape-200001-items.mp3": ("Ape Title", "Ape Artist"),
}


def make(directory):
    os.makedirs(directory, exist_ok=True)
    with open(AUDIO, "rb") as handle:
        audio = handle.read()

    def write(name, data):
        with open(os.path.join(directory, name), "wb") as handle:
            handle.write(data)

    zeros = deflated_zeros(GIB)
    # v2.4 compressed (08h) with a data length indicator (01h): 4 sync-safe bytes in front.
    dli = syncsafe(GIB)
    body = (frame24(b"PRIV", dli + zeros, b"\x00\x09")
            + frame24(b"TIT2", dli + zeros, b"\x00\x09")
            + frame24(b"TPE1", text("Plain Artist")))
    write("compressed-1gib.mp3", id3v2(4, body) + audio)
    # v2.3 compressed (80h): the inflated size as 4 plain bytes in front.
    body = frame23(b"TIT2", text("Twelve Title")) + frame23(b"TPE1", text("Twelve Artist"))
    body += b"".join(frame23(b"PRIV", GIB.to_bytes(4, "big") + zeros, b"\x00\x80")
                     for _ in range(12))
    write("twelve-compressed.mp3", id3v2(3, body) + audio)
    title = deflated_text(64 * MIB)
    body = (frame24(b"TIT2", syncsafe(64 * MIB) + title, b"\x00\x09")
            + frame24(b"TPE1", text("Big Title Artist")))
    write("title-64mib.mp3", id3v2(4, body) + audio)
    body = (frame23(b"TIT2", (64).to_bytes(4, "big") + title, b"\x00\x80")
            + frame23(b"TPE1", text("Lying Artist")))
    write("title-lying.mp3", id3v2(3, body) + audio)
    small = text("Compressed Title")
    body = (frame23(b"TIT2", len(small).to_bytes(4, "big") + zlib.compress(small), b"\x00\x80")
            + frame23(b"TPE1", text("Ok Artist")))
    write("title-compressed-ok.mp3", id3v2(3, body) + audio)
    head = frame23(b"TIT2", text("Tiny Frames Title")) + frame23(b"TPE1", text("Tiny Frames Artist"))
    tiny = (frame23(b"TXXX", b"\x00a\x00b") + frame23(b"PRIV", b"p")
            + frame23(b"COMM", b"\x00engd\x00c"))
    count = (16 * MIB - 10 - len(head)) // len(tiny)
    write("tiny-frames-16mib.mp3", id3v2(3, head + tiny * count) + audio)
    items = [(b"Title", b"Ape Title"), (b"Artist", b"Ape Artist")]
    items += [(b"Key%d" % number, b"v") for number in range(199999)]
    write("ape-200001-items.mp3", audio + ape_tag(items))
    return sorted(EXPECTED)


def run_measured(sorbatix, directory, readers):
    """LIST DIRECTORY - -Csv: (status, output, standard error, seconds, peak resident KiB).

    The peak is the one /usr/bin/time reports of the program; without it, the peak wait4 gives,
    which counts this script's own memory at the fork too (a bound from above)."""
    environment = dict(os.environ, SORBATIX_READERS=str(readers))
    out_path = os.path.join(os.path.dirname(directory.rstrip("/")), "out.csv")
    peak_path = out_path + ".peak"
    command = [sorbatix, "LIST", directory, "-", "-Csv"]
    timed = os.access("/usr/bin/time", os.X_OK)
    if timed:
        command = ["/usr/bin/time", "-f", "%M", "-o", peak_path] + command
    started = time.monotonic()
    with open(out_path, "wb") as out, open(out_path + ".err", "wb") as err:
        child = subprocess.Popen(command, stdout=out, stderr=err, env=environment, cwd=directory)
        _, status, usage = os.wait4(child.pid, 0)
        child.returncode = os.waitstatus_to_exitcode(status)
    seconds = time.monotonic() - started
    peak_kib = usage.ru_maxrss  # KiB on Linux
    if timed:
        with open(peak_path, encoding="utf-8") as handle:
            peak_kib = int(handle.read().split()[-1])
    with open(out_path, encoding="utf-8", errors="replace") as handle:
        output = handle.read()
    with open(out_path + ".err", encoding="utf-8", errors="replace") as handle:
        errors = handle.read()
    return child.returncode, output, errors, seconds, peak_kib


def records(output):
    rows = list(csv.DictReader(io.StringIO(output)))
    return {row["name"]: row for row in rows}


def runs(work):
    """(label, directory, readers, expected names) of every run."""
    source = os.path.join(work, "all")
    # Made by a process of its own, so that this one stays small for the runs it forks.
    subprocess.run([sys.executable, os.path.abspath(__file__), "make", source], check=True)
    names = sorted(EXPECTED)
    plans = []
    for name in names:
        alone = os.path.join(work, "alone-" + name)
        os.makedirs(alone, exist_ok=True)
        os.link(os.path.join(source, name), os.path.join(alone, name))
        plans.append((name + " alone, 1 reader", alone, 1, [name]))
        plans.append((name + " alone, 64 readers", alone, 64, [name]))
        many = os.path.join(work, "sixteen-" + name)
        os.makedirs(many, exist_ok=True)
        copies = []
        for number in range(16):
            copy = "%02d-%s" % (number, name)
            os.link(os.path.join(source, name), os.path.join(many, copy))
            copies.append(copy)
        plans.append((name + " x16, 64 readers", many, 64, copies))
    plans.append(("all seven, 64 readers", source, 64, names))
    return plans


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "make":
        make(sys.argv[2])
        return 0
    if len(sys.argv) < 4 or sys.argv[1] not in ("check", "measure"):
        print(__doc__)
        return 2
    mode, sorbatix, work = sys.argv[1], os.path.abspath(sys.argv[2]), sys.argv[3]
    most_peak = int(sys.argv[4]) if mode == "check" else None
    if os.path.exists(work):
        shutil.rmtree(work)
    os.makedirs(work)
    problems = 0
    print("%-45s %8s %9s" % ("run", "seconds", "peak MiB"))
    for label, directory, readers, names in runs(work):
        status, output, errors, seconds, peak_kib = run_measured(sorbatix, directory, readers)
        print("%-45s %8.3f %9.1f" % (label, seconds, peak_kib / 1024))
        if status != 0 or errors:
            print("  exit %d, standard error %r" % (status, errors[:300]))
            problems += 1
            continue
        by_name = records(output)
        for name in names:
            record = by_name.get(name)
            expected = EXPECTED[name[3:] if name[:2].isdigit() else name]
            got = (record["title"], record["artist"]) if record else None
            if got != expected:
                print("  %s: title and artist %r, expected %r" % (name, got, expected))
                problems += 1
        if most_peak is not None and peak_kib > most_peak * 1024:
            print("  peak %.1f MiB above %d MiB" % (peak_kib / 1024, most_peak))
            problems += 1
    print("%d problems" % problems)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
