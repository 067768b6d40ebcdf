#!/bin/sh
# A tree of 200 files of about four minutes of real frames for speed.sh, made from the files
# transcodes.sh encoded: the first 100 lame-made files of each set (in name order), each
# repeated 12 times into one file, 10 files to an album directory (about 1.5 GB).
#
#   bench/audiocheck/make_long.sh TRANSCODES_WORKDIR [TREE]     (default /tmp/sorbatix-heard-long)
#
# Then: bench/audiocheck/speed.sh TREE. A tree made before is kept as it is.
set -eu
from=$1
tree=${2:-/tmp/sorbatix-heard-long}
[ -d "$tree" ] && { echo "$tree is there already"; exit 0; }
mkdir -p "$tree"
for set in synthetic music; do
  i=0
  for name in $(ls "$from/$set/mp3" | grep lame | head -100); do
    album=$tree/$set-$((i / 10))
    mkdir -p "$album"
    src=$from/$set/mp3/$name
    out=$album/$name
    : >"$out"
    for _ in 1 2 3 4 5 6 7 8 9 10 11 12; do
      cat "$src" >>"$out"
    done
    i=$((i + 1))
  done
done
echo "$tree: $(find "$tree" -name '*.mp3' | wc -l) files, $(du -sh "$tree" | cut -f1)"
