#!/bin/sh
# Makes the MP3 files of tests/data/today/: files as today's encoders and taggers leave them
# (ID3v2 tags in front, CRC-protected VBR, ffmpeg's Info frame, files cut short).
#
#   make_today_fixtures.sh           the small committed set in tests/data/today/
#   make_today_fixtures.sh DIR       the same set in DIR
#
# Needs lame (the audio, its ID3v2.3 tags and the cover picture tag), ffmpeg (the signals,
# the picture and the ffmpeg files with their Info frame and ID3v2.4 tag) and mid3v2
# (python3-mutagen: an ID3v2.4 tag). The ID3v2.4 tag with a footer is written here: no
# packaged tagger writes footers.
set -eu
cd "$(dirname "$0")/../.."

out=${1:-tests/data/today}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A signal whose VBR frames vary: a rising sweep and pink-ish noise with a tremolo.
signal() { # RATE CHANNELS SECONDS OUT
  if [ "$2" = 2 ]; then
    expr="0.4*sin(2*PI*(100+3000*t)*t)|0.25*(random(0)*2-1)*(0.6+0.4*sin(2*PI*3*t))"
  else
    expr="0.3*sin(2*PI*(100+2500*t)*t)+0.15*(random(0)*2-1)*(0.6+0.4*sin(2*PI*3*t))"
  fi
  ffmpeg -v error -y -f lavfi -i "aevalsrc='$expr':s=$1:d=$3" -c:a pcm_s16le "$4"
}

# The size of the ID3v2 tag at the start of FILE (head, body; no footer flag expected).
tag_size() { # FILE
  set -- $(od -An -tu1 -j6 -N4 "$1")
  echo $(( ($1 << 21 | $2 << 14 | $3 << 7 | $4) + 10 ))
}

# Four bytes of a sync-safe size.
syncsafe() { # VALUE
  printf "$(printf '\\%03o\\%03o\\%03o\\%03o' $((($1 >> 21) & 127)) $((($1 >> 14) & 127)) \
    $((($1 >> 7) & 127)) $(($1 & 127)))"
}

# An ID3v2.4 tag with one title frame (UTF-8) and a footer.
id3v24_with_footer() { # TITLE
  frame_body_size=$((1 + ${#1}))
  body_size=$((10 + frame_body_size))
  printf 'ID3\004\000\020'; syncsafe "$body_size"
  printf 'TIT2'; syncsafe "$frame_body_size"; printf '\000\000\003%s' "$1"
  printf '3DI\004\000\020'; syncsafe "$body_size"
}

lame_q() { lame --quiet "$@"; }

signal 44100 2 1 "$work/s44.wav"
signal 44100 2 2 "$work/s44-2s.wav"
signal 32000 1 1 "$work/m32.wav"
signal 32000 1 2 "$work/m32-2s.wav"

# ID3v2.4 with a footer in front of CBR 64 kbit/s mono without Info frame.
lame_q -t -b 64 -m m "$work/m32.wav" "$work/plain64.mp3"
{ id3v24_with_footer "Footer"; cat "$work/plain64.mp3"; } >"$out/id3v24-footer.mp3"

# Two tags one behind the other: lame's ID3v2.3, then an ID3v2.4 by mid3v2 (with padding).
lame_q -t -b 64 -m m --id3v2-only --tt "First" "$work/m32.wav" "$work/first.mp3"
cp "$work/plain64.mp3" "$work/second.mp3"
mid3v2 -t "Second" "$work/second.mp3"
{ head -c "$(tag_size "$work/first.mp3")" "$work/first.mp3"; cat "$work/second.mp3"; } \
  >"$out/two-tags.mp3"

# A cover picture of about 20 KB in the ID3v2.3 tag, and an ID3v1 tag at the end.
ffmpeg -v error -y -f lavfi -i "cellauto=s=200x200:rule=110,format=yuvj420p" -frames:v 1 \
  -q:v 3 "$work/cover.jpg"
lame_q -t -b 64 -m m --add-id3v2 --tt "Cover" --ti "$work/cover.jpg" "$work/m32.wav" \
  "$out/cover-art.mp3"

# An ID3v2.3 tag whose size runs past the end: a padded tag, the file cut inside it.
lame_q -t -b 64 -m m --id3v2-only --pad-id3v2-size 6000 --tt "Cut" "$work/m32.wav" \
  "$work/long-tag.mp3"
head -c 3000 "$work/long-tag.mp3" >"$out/tag-past-end.mp3"

# VBR with a CRC in every frame: lame writes the Xing header where it stands without one.
lame_q -p -V 6 "$work/s44.wav" "$out/crc-vbr.mp3"

# ffmpeg's CBR files at 32 and 16 kbit/s: its Info frame at 56 and 24 kbit/s, which the
# stream's rate cannot hold, behind its ID3v2.4 tag.
ffmpeg -v error -y -i "$work/m32.wav" -ar 22050 -c:a libmp3lame -b:a 32k \
  "$out/ffmpeg-info-32k-22050.mp3"
ffmpeg -v error -y -i "$work/m32.wav" -ar 8000 -c:a libmp3lame -b:a 16k \
  "$out/ffmpeg-info-16k-8000.mp3"

# Two-second files cut in half: VBR with its Xing header and CBR with its Info frame.
lame_q -V 6 -m m "$work/m32-2s.wav" "$work/vbr-2s.mp3"
head -c $(($(wc -c <"$work/vbr-2s.mp3") / 2)) "$work/vbr-2s.mp3" >"$out/truncated-vbr.mp3"
lame_q -b 64 -m m "$work/m32-2s.wav" "$work/info-2s.mp3"
head -c $(($(wc -c <"$work/info-2s.mp3") / 2)) "$work/info-2s.mp3" >"$out/truncated-info.mp3"

du -sh "$out"
