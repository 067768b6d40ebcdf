#!/usr/bin/env python3
"""LIST over a live tree: while another process keeps changing part of a music tree (files
turned into FIFOs, directories, links to /dev/null and, as root, character devices, then back
into files; whole albums removed and made again), LIST -r -Csv runs again and again with each
number of readers. Every run must exit 0 with a listing that holds every file that stayed
untouched, each row with its own file's size and title (no row with another file's bytes).

Usage: scripts/live-tree.py PROGRAM [--runs 200] [--readers 1,8,64] [--albums 30] [--seed N]
Prints one line per reader count (runs, runs that passed over entries and how many) and exits 1
on the first failed check, with what it found.
"""
import argparse
import csv
import io
import os
import random
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SAMPLE = os.path.join(SOURCE, "tests", "data", "stereo-128k-44100.mp3")


def id3v1(title):
    tag = b"TAG" + title.encode().ljust(30, b"\0")[:30]
    return tag + b"\0" * (128 - len(tag))


def file_bytes(sample, number, title):
    # A size of its own (padding before the tag) and a title of its own.
    return sample + b"\0" * (number * 7) + id3v1(title)


def write_whole(path, data):
    """The file appears with all its bytes at once (a rename), as a tagger writes it."""
    temporary = path + ".part"
    with open(temporary, "wb") as out:
        out.write(data)
    os.rename(temporary, path)


def remove_any(path):
    try:
        if os.path.isdir(path) and not os.path.islink(path):
            shutil.rmtree(path)
        else:
            os.unlink(path)
    except FileNotFoundError:
        pass


def make_tree(root, albums, sample):
    """Returns (untouched files, churned files, churned albums): paths relative to root and, for
    the files, their bytes and title."""
    stay, churn, churn_albums = {}, {}, []
    number = 0
    for album in range(albums):
        directory = f"music/Artist {album % 6}/Album {album:02d}"
        os.makedirs(os.path.join(root, directory), exist_ok=True)
        for track in range(4):
            number += 1
            title = f"S{number}"
            relative = f"{directory}/{track + 1:02d} Song {number}.mp3"
            stay[relative] = (file_bytes(sample, number, title), title)
        for extra in range(2):
            number += 1
            title = f"C{number}"
            suffix = ".mp3" if extra == 0 else ".wav"
            relative = f"{directory}/zz Changing {number}{suffix}"
            churn[relative] = (file_bytes(sample, number, title), title)
    for album in range(max(2, albums // 5)):
        directory = f"music/Passing/Album {album:02d}"
        churn_albums.append(directory)
        for track in range(3):
            number += 1
            title = f"P{number}"
            relative = f"{directory}/{track + 1:02d} Passing {number}.mp3"
            churn[relative] = (file_bytes(sample, number, title), title)
    for relative, (data, _) in list(stay.items()) + list(churn.items()):
        os.makedirs(os.path.dirname(os.path.join(root, relative)), exist_ok=True)
        with open(os.path.join(root, relative), "wb") as out:
            out.write(data)
    os.makedirs(os.path.join(root, "out"), exist_ok=True)
    return stay, churn, churn_albums


def mutate_forever(root, churn, churn_albums, seed):
    random.seed(seed)
    as_root = os.geteuid() == 0
    files = sorted(churn)
    while True:
        if random.random() < 0.1:
            album = random.choice(churn_albums)
            remove_any(os.path.join(root, album))
            time.sleep(random.random() * 0.002)
            os.makedirs(os.path.join(root, album), exist_ok=True)
            for relative in files:
                if relative.startswith(album + "/"):
                    write_whole(os.path.join(root, relative), churn[relative][0])
            continue
        relative = random.choice(files)
        path = os.path.join(root, relative)
        if not os.path.isdir(os.path.dirname(path)):
            continue
        action = random.choice(["fifo", "directory", "link", "device", "file", "file"])
        try:
            remove_any(path)
            if action == "fifo":
                os.mkfifo(path)
            elif action == "directory":
                os.mkdir(path)
            elif action == "link":
                os.symlink("/dev/null", path)
            elif action == "device" and as_root:
                os.mknod(path, stat.S_IFCHR | 0o644, os.makedev(1, 3))
            else:
                write_whole(path, churn[relative][0])
        except (FileNotFoundError, FileExistsError):
            pass


def check_run(root, result, listing, stay, churn):
    if result.returncode != 0:
        return f"exit {result.returncode}: {result.stderr.decode(errors='replace')[:400]}"
    rows = {}
    for row in csv.DictReader(io.StringIO(listing.decode("utf-8", errors="replace"))):
        rows[row["path"]] = row
    prefix = root + "/"
    relative_rows = {}
    for path, row in rows.items():
        relative_rows[path[len(prefix):] if path.startswith(prefix) else path] = row
    for relative, (data, title) in stay.items():
        row = relative_rows.get(relative)
        if row is None:
            return f"untouched file missing from the listing: {relative}"
        if int(row["size_bytes"]) != len(data) or row["title"] != title:
            return f"row of {relative} holds size {row['size_bytes']}, title {row['title']!r}"
    for relative, row in relative_rows.items():
        known = stay.get(relative) or churn.get(relative)
        if known is None:
            continue
        data, title = known
        if int(row["size_bytes"]) != len(data) or row["title"] not in ("", title):
            return (f"row of {relative} holds another file's bytes: size {row['size_bytes']}, "
                    f"title {row['title']!r}")
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program")
    parser.add_argument("--runs", type=int, default=200)
    parser.add_argument("--readers", default="1,8,64")
    parser.add_argument("--albums", type=int, default=30)
    parser.add_argument("--seed", type=int, default=int(time.time()))
    options = parser.parse_args()
    options.program = os.path.abspath(options.program)
    with open(SAMPLE, "rb") as sample_file:
        sample = sample_file.read()
    root = tempfile.mkdtemp(prefix="sorbatix-live-")
    failures = 0
    try:
        stay, churn, churn_albums = make_tree(root, options.albums, sample)
        mutator = os.fork()
        if mutator == 0:
            try:
                mutate_forever(root, churn, churn_albums, options.seed)
            finally:
                os._exit(0)
        environment = dict(os.environ)
        target = os.path.join(root, "out", "list.csv")
        print(f"live tree: {len(stay)} untouched files, {len(churn)} changing, "
              f"{len(churn_albums)} albums coming and going; seed {options.seed}", flush=True)
        for readers in options.readers.split(","):
            environment["SORBATIX_READERS"] = readers
            passed_over_runs = 0
            passed_over = 0
            started = time.monotonic()
            for run in range(options.runs):
                result = subprocess.run(
                    [options.program, "LIST", root + "/music/", target, "-r", "-Csv"],
                    cwd=root, env=environment, stdin=subprocess.DEVNULL,
                    capture_output=True, timeout=120)
                listing = b""
                if os.path.exists(target):
                    with open(target, "rb") as listed:
                        listing = listed.read()
                problem = check_run(root, result, listing, stay, churn)
                if problem is not None:
                    print(f"FAIL readers {readers}, run {run + 1}: {problem}")
                    failures += 1
                    break
                for line in result.stdout.decode(errors="replace").splitlines():
                    if line.strip().startswith("Passed over "):
                        passed_over_runs += 1
                        passed_over += int(line.split()[2].replace(",", ""))
            if failures:
                break
            print(f"readers {readers}: {options.runs} runs in {time.monotonic() - started:.1f} s, "
                  f"all exit 0 with every untouched file; {passed_over_runs} runs passed over "
                  f"entries ({passed_over} in all)")
    finally:
        if "mutator" in locals() and mutator > 0:
            os.kill(mutator, signal.SIGKILL)
            os.waitpid(mutator, 0)
        shutil.rmtree(root, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
