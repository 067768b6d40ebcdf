#!/usr/bin/python3
"""Reads a -Csv or -Json listing as a script would, with Python's csv and json modules, and
checks it: the header (CSV) or the keys (JSON) are the record fields in order, every record
parses with the right number of fields and types, and every path (or, where given,
path_bytes percent-decoded) names a file that exists, relative to the working directory.
JSON Lines end with one totals object that agrees with the records.

usage: check_records.py csv|json FILE      exit 0 when every check holds, else 1
"""

import csv
import json
import os
import sys
import urllib.parse

FIELDS = [
    "path", "directory", "name", "type", "category", "size_bytes", "valid", "mpeg_version",
    "layer", "bitrate_kbps", "vbr", "channels", "sample_rate_hz", "duration_s", "frames",
    "id3v1", "id3v2", "artist", "title", "album", "track", "year", "genre", "codec",
    "bits_per_sample", "album_artist", "disc", "disc_total", "track_total", "composer", "comment",
    "compilation", "encoder", "cover_art", "replaygain_track_db", "replaygain_album_db",
    "check", "damaged_spots", "missing_bytes", "crc_errors", "music_crc", "audio_hash",
    "duplicate_of", "decode_errors", "cutoff_hz", "transcode", "path_bytes",
]
CATEGORIES = ["mpeg", "wa3", "audio", "graphics", "playlist", "other"]
INTEGERS = ["size_bytes", "layer", "bitrate_kbps", "channels", "sample_rate_hz", "frames",
            "track", "year", "bits_per_sample", "disc", "disc_total", "track_total", "cover_art"]
FLAGS = ["valid", "vbr", "id3v1", "id3v2", "compilation"]

problems = []


def problem(where, text):
    problems.append("%s: %s" % (where, text))


def file_named(record):
    if record["path_bytes"]:
        return urllib.parse.unquote_to_bytes(record["path_bytes"])
    return record["path"].encode("utf-8")


def check_common(where, record):
    if record["category"] not in CATEGORIES:
        problem(where, "category %r" % record["category"])
    if not os.path.isfile(file_named(record)):
        problem(where, "no file %r" % file_named(record))
    if record["path_bytes"] is None or record["path_bytes"] == "":
        if os.path.basename(record["path"]) != record["name"]:
            problem(where, "name %r is not the last part of path" % record["name"])
        if os.path.dirname(record["path"]) != record["directory"]:
            problem(where, "directory %r is not the path's" % record["directory"])


def check_csv(path):
    with open(path, newline="", encoding="utf-8") as handle:
        text = handle.read()
    if "\r" in text:
        problem(path, "a CR in a CSV file with LF line ends")
    rows = list(csv.reader(text.splitlines(keepends=True), strict=True))
    if not rows or rows[0] != FIELDS:
        problem(path, "header %r" % (rows[0] if rows else None))
        return 0
    for number, row in enumerate(rows[1:], start=2):
        where = "%s line %d" % (path, number)
        if len(row) != len(FIELDS):
            problem(where, "%d fields" % len(row))
            continue
        record = dict(zip(FIELDS, row))
        for name in INTEGERS:
            if record[name] and not record[name].isdigit():
                problem(where, "%s %r is not a whole number" % (name, record[name]))
        for name in FLAGS:
            if record[name] not in ("", "true", "false"):
                problem(where, "%s %r is not true or false" % (name, record[name]))
        if record["duration_s"]:
            whole, _, decimals = record["duration_s"].partition(".")
            if not whole.isdigit() or len(decimals) != 3 or not decimals.isdigit():
                problem(where, "duration_s %r has not three decimals" % record["duration_s"])
        if record["mpeg_version"] not in ("", "1", "2", "2.5"):
            problem(where, "mpeg_version %r" % record["mpeg_version"])
        check_common(where, record)
    return len(rows) - 1


def check_json(path):
    with open(path, encoding="utf-8") as handle:
        lines = handle.read().split("\n")
    if lines[-1] != "":
        problem(path, "the last line has no line end")
    lines = lines[:-1]
    if not lines:
        problem(path, "no lines")
        return 0
    records = []
    for number, line in enumerate(lines[:-1], start=1):
        where = "%s line %d" % (path, number)
        record = json.loads(line)
        if list(record.keys()) != FIELDS:
            problem(where, "keys %r" % list(record.keys()))
            continue
        for name in INTEGERS:
            value = record[name]
            if value is not None and (not isinstance(value, int) or isinstance(value, bool)):
                problem(where, "%s %r is not a whole number" % (name, value))
        for name in FLAGS:
            if record[name] not in (None, True, False):
                problem(where, "%s %r is not a flag" % (name, record[name]))
        if record["duration_s"] is not None and not isinstance(record["duration_s"], float):
            problem(where, "duration_s %r" % record["duration_s"])
        if record["mpeg_version"] not in (None, 1, 2, 2.5):
            problem(where, "mpeg_version %r" % record["mpeg_version"])
        check_common(where, record)
        records.append(record)
    totals = json.loads(lines[-1])
    if list(totals.keys()) != ["totals"]:
        problem(path, "the last line is not the totals object")
        return len(records)
    totals = totals["totals"]
    if totals["files"] != len(records):
        problem(path, "totals count %d files, %d records" % (totals["files"], len(records)))
    if totals["bytes"] != sum(r["size_bytes"] for r in records):
        problem(path, "totals bytes")
    seconds = sum(r["duration_s"] or 0 for r in records)
    if abs(totals["duration_s"] - seconds) > 0.0005 * (len(records) + 1):
        problem(path, "totals duration %r, records %r" % (totals["duration_s"], seconds))
    if list(totals["categories"].keys()) != CATEGORIES:
        problem(path, "categories %r" % list(totals["categories"].keys()))
    for category, counts in totals["categories"].items():
        of = [r for r in records if r["category"] == category]
        if counts != {"files": len(of), "bytes": sum(r["size_bytes"] for r in of)}:
            problem(path, "totals of %s: %r" % (category, counts))
    return len(records)


def main():
    kind, path = sys.argv[1], sys.argv[2]
    count = check_csv(path) if kind == "csv" else check_json(path)
    for text in problems:
        print(text)
    print("%s: %d records, %d problems" % (path, count, len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
