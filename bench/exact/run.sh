#!/bin/sh
# The playing-time check over a generated collection: 336 MP3 files (24 lame settings for each
# of 14 kinds: no tag, ID3v2.3, ID3v2.4 with a footer, two tags, a cover picture, a tag running
# past the end, CRC protection, ffmpeg's Info/Xing frame, cut short, lame -t without a header,
# ffmpeg -write_xing 0, cut short without a header, junk in front, free format), made in a
# fresh directory and removed afterwards. Prints the files outside the bounds and the counts
# by kind, with and without -Exact, beside mutagen's and ffprobe's.
# Needs cmake, g++, python3, lame, ffmpeg (ffprobe) and mid3v2 (python3-mutagen).
#
#   bench/exact/run.sh [WORK_DIRECTORY [OLD_EXACT_REPORT]]
#       (default: a fresh directory below /tmp; kept when given; OLD_EXACT_REPORT: the helper
#       built from an older tree, whose default times are measured beside)
set -eu
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build-bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DSORBATIX_TESTS=OFF -DSORBATIX_BENCHMARKS=ON \
  >/dev/null
cmake --build "$build" -j2 --target exact_report >/dev/null
if [ $# -ge 1 ]; then
  work=$1
  mkdir -p "$work"
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/sorbatix-exact.XXXXXX")
  trap 'rm -rf "$work"' EXIT
fi
python3 bench/exact/collection.py "$build/bench/exact_report" "$work" ${2:+"$2"}
