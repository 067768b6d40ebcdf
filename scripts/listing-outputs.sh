#!/bin/sh
# Writes what LIST gives for a set of trees into OUT_DIRECTORY: every listing format, into a
# file and to standard output, with 1, 2 and 64 readers; for each run the listing, the
# screen's transcript and the exit status. Two such directories made by two builds compare
# with `diff -r`: a change that should leave the outputs alone shows no difference.
#
#   scripts/listing-outputs.sh PROGRAM OUT_DIRECTORY TREE...
#
# The listing's header holds the day's date: compare outputs made on the same day.
set -eu
program=$(realpath "$1")
out=$2
shift 2
mkdir -p "$out"
work=$(mktemp -d "${TMPDIR:-/tmp}/listing-outputs.XXXXXX")
trap 'rm -rf "$work"' EXIT

run() {  # NAME READERS TREE SWITCHES...
  name=$1 readers=$2 tree=$3
  shift 3
  status=0
  (cd "$work" && SORBATIX_READERS=$readers "$program" LIST "$tree" listing "$@" \
    >"$out/$name.screen" 2>&1) || status=$?
  echo "$status" >"$out/$name.status"
  mv "$work/listing" "$out/$name.listing" 2>/dev/null || true
  status=0
  (cd "$work" && SORBATIX_READERS=$readers "$program" LIST "$tree" - "$@" \
    >"$out/$name.stdout" 2>"$out/$name.stderr") || status=$?
  echo "$status" >>"$out/$name.status"
}

number=0
for tree in "$@"; do
  tree=$(realpath "$tree")
  number=$((number + 1))
  for readers in 1 2 64; do
    at="t$number-r$readers"
    run "$at-default" "$readers" "$tree" -r
    run "$at-utf8" "$readers" "$tree" -r -UTF8
    run "$at-csv" "$readers" "$tree" -r -Csv
    run "$at-json" "$readers" "$tree" -r -Json
    run "$at-exact" "$readers" "$tree" -r -Exact
    run "$at-stat3" "$readers" "$tree" -r -Stat=3
    run "$at-show-mp3-graphics" "$readers" "$tree" -r -Show=MP3+GRAPHICS -Stat=1
    run "$at-show-audio-other" "$readers" "$tree" -r -Show=AU+PL+OF -Empty -F
    run "$at-top" "$readers" "$tree" -Stat=3 -Exact
    run "$at-check" "$readers" "$tree" -r -Check
    run "$at-check-json" "$readers" "$tree" -r -Json -Check
  done
done
