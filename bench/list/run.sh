#!/bin/sh
# LIST -r against the bare walker and against mp3info, exiftool -fast and mediainfo over the
# same collections, with a warm cache; then LIST inside tmux against LIST with its output in
# a file, and LIST's peak memory. Needs: cmake, g++, python3, hyperfine, tmux, and for the
# comparison mp3info, exiftool and mediainfo (Debian: mp3info libimage-exiftool-perl mediainfo).
#
# usage: bench/list/run.sh [WORK_DIRECTORY]     (default /tmp/sorbatix-bench; trees are kept)
set -eu
cd "$(dirname "$0")/../.."
repo=$(pwd)
work=${1:-/tmp/sorbatix-bench}
build=$work/build
mkdir -p "$work"

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DSORBATIX_TESTS=OFF >/dev/null
cmake --build "$build" -j2 >/dev/null 2>&1
g++ -std=c++20 -O2 -o "$work/walker" bench/list/walker.cpp
sorbatix=$build/sorbatix

for plan in tree10k:10000:100 tree100k:100000:100 flat10k:10000:10000; do
  name=${plan%%:*}
  rest=${plan#*:}
  [ -d "$work/$name" ] || python3 bench/list/make_tree.py "$work/$name" "${rest%%:*}" "${rest#*:}"
done

list() { echo "$sorbatix LIST $1/ $work/out.lst -r"; }
mp3s() { echo "sh -c \"find $1 -name '*.mp3' -print0 | xargs -0 mp3info -p '%r %Q %m:%02s\\\\n' >/dev/null 2>&1; true\""; }

cd "$work"
for plan in tree10k:10 tree100k:3; do
  tree=${plan%%:*}
  echo "== $tree: LIST -r, the bare walker, mp3info"
  hyperfine -N --warmup 1 --runs "${plan#*:}" --export-json "fast-$tree.json" \
    -n walker "$work/walker $work/$tree" \
    -n "LIST -r" "$(list "$work/$tree")" \
    -n "LIST -r -Exact" "$(list "$work/$tree") -Exact" \
    -n mp3info "$(mp3s "$work/$tree")" >/dev/null
done
echo "== tree10k: exiftool -fast and mediainfo (few runs: they are slow)"
hyperfine -N -i --warmup 1 --runs 2 --export-json slow-tree10k.json \
  -n "exiftool -fast" "exiftool -fast -r -q -q $work/tree10k" \
  -n mediainfo "mediainfo $work/tree10k" >/dev/null

python3 - "$work" <<'EOF'
import json, sys, os
work = sys.argv[1]
def load(name):
    path = os.path.join(work, name)
    return {r["command"]: r for r in json.load(open(path))["results"]} if os.path.exists(path) else {}
for tree in ("tree10k", "tree100k"):
    results = load("fast-%s.json" % tree)
    if tree == "tree10k":
        results.update(load("slow-tree10k.json"))
    base = results["walker"]["mean"]
    print("%s (mean of runs, ratio to the bare walker)" % tree)
    for name, r in results.items():
        print("  %-16s %9.1f ms  +- %6.1f  %7.2f x" % (name, r["mean"] * 1000, r["stddev"] * 1000, r["mean"] / base))
    if "mp3info" in results:
        print("  mp3info / LIST   %7.2f x" % (results["mp3info"]["mean"] / results["LIST -r"]["mean"]))
EOF

echo "== LIST -r of tree10k inside tmux (a real terminal) against output to a file, 5 runs each"
: >tmux.times
: >file.times
for i in 1 2 3 4 5; do
  start=$(date +%s%N); "$sorbatix" LIST "$work/tree10k/" "$work/out.lst" -r >"$work/screen.txt"
  echo $(( ($(date +%s%N) - start) / 1000000 )) >>file.times
  tmux new-session -d -s sorbatix-bench -x 80 -y 25 \
    "start=\$(date +%s%N); $sorbatix LIST $work/tree10k/ $work/out.lst -r;
     echo \$(( (\$(date +%s%N) - start) / 1000000 )) >>$work/tmux.times; tmux wait-for -S sorbatix-done"
  tmux wait-for sorbatix-done
  tmux kill-session -t sorbatix-bench 2>/dev/null || true
done
median() { sort -n "$1" | sed -n 3p; }
echo "  output to a file: median $(median file.times) ms; inside tmux: median $(median tmux.times) ms"
python3 -c "print('  tmux / file: %.2f x' % ($(median tmux.times) / $(median file.times)))"

echo "== peak memory (maximum resident set) of LIST -r"
for tree in tree10k tree100k flat10k; do
  kb=$(/usr/bin/time -f %M "$sorbatix" LIST "$work/$tree/" "$work/out.lst" -r 2>&1 >/dev/null | tail -1)
  echo "  $tree: $kb KiB"
done
cd "$repo"
