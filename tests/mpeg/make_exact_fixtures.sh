#!/bin/sh
# Makes the MP3 files that check the -Exact analysis against ffprobe and mediainfo.
#
#   make_exact_fixtures.sh             the small committed set in tests/data/exact/
#   make_exact_fixtures.sh --large DIR a larger set (30 s each) in DIR, for measurements only
#
# CBR with and without the LAME Info frame, ABR, VBR -V0..-V9, ID3v2 tags of several sizes in
# front, an APEv2 tag (written here: no packaged tool writes one) before an ID3v1 tag.
# Needs sox (the signals) and lame.
set -eu
cd "$(dirname "$0")/../.."

seconds=1
out=tests/data/exact
if [ "${1:-}" = "--large" ]; then
  seconds=30
  out=${2:?"usage: $0 --large DIR"}
fi
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A signal whose VBR frames vary: a sweep on the left, pink noise with tremolo on the right.
signal() { # RATE CHANNELS OUT
  if [ "$2" = 2 ]; then
    sox -n -r "$1" -c 2 -b 16 "$3" synth "$seconds" sine 100-8000 pinknoise tremolo 3 70 vol 0.5
  else
    sox -n -r "$1" -c 1 -b 16 "$3" synth "$seconds" sine 100-6000 tremolo 3 70 vol 0.5
  fi
}

le32() { # little-endian 32-bit value as bytes
  printf "$(printf '\\%03o\\%03o\\%03o\\%03o' $(($1 & 255)) $((($1 >> 8) & 255)) \
    $((($1 >> 16) & 255)) $((($1 >> 24) & 255)))"
}

# An APEv2 tag with a header and one item "Title", appended to FILE.
append_apev2() { # FILE
  item_value="Exact"
  item=$(mktemp -p "$work")
  {
    le32 ${#item_value}
    le32 0
    printf 'Title\000%s' "$item_value"
  } >"$item"
  items=$(wc -c <"$item")
  size=$((items + 32)) # items and footer
  {
    printf 'APETAGEX'; le32 2000; le32 "$size"; le32 1; le32 $((0x80000000 | 0x20000000))
    printf '\000\000\000\000\000\000\000\000'
    cat "$item"
    printf 'APETAGEX'; le32 2000; le32 "$size"; le32 1; le32 $((0x80000000))
    printf '\000\000\000\000\000\000\000\000'
  } >>"$1"
}

# An ID3v1 tag (128 bytes) appended to FILE.
append_id3v1() { # FILE
  {
    printf 'TAG%-30s%-30s%-30s%-4s%-30s' "Exact" "Sorbatix" "Fixtures" "2026" ""
    printf '\377'
  } >>"$1"
}

lame_q() { lame --quiet "$@"; }

signal 44100 2 "$work/s44.wav"
signal 32000 1 "$work/m32.wav"
signal 22050 1 "$work/m22.wav"
signal 8000 1 "$work/m8.wav"

if [ "$seconds" = 1 ]; then
  # The committed set: each file shows one way the first frame or the time is found.
  lame_q -b 128 --id3v2-only --pad-id3v2-size 1000 --tt "Info frame" "$work/s44.wav" \
    "$out/cbr128-info-id3v2.mp3"
  lame_q -t -b 64 -m m --id3v2-only --pad-id3v2-size 5000 --tt "No Info frame" \
    "$work/m32.wav" "$out/cbr64-mono-id3v2-5k.mp3"
  lame_q -t -b 64 -m m "$work/m32.wav" "$out/cbr64-mono-ape-id3v1.mp3"
  append_apev2 "$out/cbr64-mono-ape-id3v1.mp3"
  append_id3v1 "$out/cbr64-mono-ape-id3v1.mp3"
  lame_q --abr 96 "$work/s44.wav" "$out/abr96.mp3"
  lame_q -V 0 --add-id3v2 --tt "V0" "$work/s44.wav" "$out/vbr-v0-id3v2.mp3"
  lame_q -V 4 "$work/s44.wav" "$out/vbr-v4.mp3"
  lame_q -V 9 "$work/s44.wav" "$out/vbr-v9.mp3"
  lame_q -V 2 "$work/m22.wav" "$out/vbr-v2-mpeg2-mono.mp3"
  lame_q -V 6 "$work/m8.wav" "$out/vbr-v6-mpeg25-8000.mp3"
  append_apev2 "$out/vbr-v6-mpeg25-8000.mp3"
else
  lame_q -b 128 "$work/s44.wav" "$out/cbr128-info.mp3"
  lame_q -t -b 320 "$work/s44.wav" "$out/cbr320-noinfo.mp3"
  lame_q -t -b 64 -m m "$work/m32.wav" "$out/cbr64-mono-noinfo.mp3"
  lame_q --abr 160 "$work/s44.wav" "$out/abr160.mp3"
  for v in 0 1 2 3 4 5 6 7 8 9; do
    lame_q -V "$v" "$work/s44.wav" "$out/vbr-v$v.mp3"
  done
  lame_q -V 3 "$work/m22.wav" "$out/vbr-v3-mpeg2-mono.mp3"
  lame_q -V 5 "$work/m8.wav" "$out/vbr-v5-mpeg25-8000.mp3"
  for pad in 128 4000 20000 200000; do
    lame_q -V 2 --id3v2-only --pad-id3v2-size "$pad" --tt "Padded $pad" "$work/s44.wav" \
      "$out/vbr-v2-id3v2-$pad.mp3"
  done
  lame_q -t -b 192 --id3v2-only --pad-id3v2-size 30000 "$work/s44.wav" \
    "$out/cbr192-noinfo-id3v2-30000.mp3"
  lame_q -V 4 "$work/s44.wav" "$out/vbr-v4-ape-id3v1.mp3"
  append_apev2 "$out/vbr-v4-ape-id3v1.mp3"
  append_id3v1 "$out/vbr-v4-ape-id3v1.mp3"
  lame_q -t -b 128 "$work/s44.wav" "$out/cbr128-noinfo-ape.mp3"
  append_apev2 "$out/cbr128-noinfo-ape.mp3"
fi
du -sh "$out"
