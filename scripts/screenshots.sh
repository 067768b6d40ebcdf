#!/bin/bash
# Makes the PNG screenshots of docs/screenshots/ from real runs of sorbatix in tmux:
#   list.png       LIST of a small sample tree: the scan screen with its header panel and totals
#   mp3towav.png   MP3TOWAV: the name lines, the header panel and the progress bar
#   help.png       HELP: the help text
#   help-info.png  HELP: the information page with the speed figure
# Each pane (80 x 25, colours as tmux holds them: capture-pane -p -e) is turned into HTML by the
# small converter below and photographed by headless Chromium.
# Needs tmux, python3 and chromium (Debian: apt-get install chromium).
# Usage: scripts/screenshots.sh [build-directory]   (default: build-screenshots)
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$(pwd)
build=${1:-build-screenshots}
out=$source_dir/docs/screenshots

for tool in tmux python3 chromium; do
  command -v "$tool" >/dev/null || { echo "screenshots.sh: $tool is missing" >&2; exit 1; }
done

mkdir -p "$build"
if ! { cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DSORBATIX_TESTS=OFF &&
  cmake --build "$build" -j2 --target sorbatix; } >"$build/screenshots-build.log" 2>&1; then
  cat "$build/screenshots-build.log" >&2
  exit 1
fi
program=$(cd "$build" && pwd)/sorbatix

work=$(mktemp -d)
socket=sorbatix-shots-$$
tmux_() { tmux -L "$socket" -f /dev/null "$@"; }
cleanup() {
  tmux_ kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The sample tree: the committed test files under the names of a small collection.
data=$source_dir/tests/data
tree=$work/music
mkdir -p "$tree/Classics" "$tree/Rock" "$tree/Talk"
cp "$data/layer2-192k-48000.mp3" "$tree/Classics/Air on the G String.mp3"
cp "$data/stereo-128k-44100.mp3" "$tree/Rock/Intro.mp3"
cp "$data/id3v1-tag-128k.mp3" "$tree/Rock/Björk - Jóga.mp3"
cp "$data/id3v2-in-front-128k.mp3" "$tree/Rock/Sigur Rós – Hoppípolla.mp3"
printf '#EXTM3U\nIntro.mp3\n' >"$tree/Rock/Rock.m3u"
cp "$data/mono-64k-32000.mp3" "$tree/Talk/Interview.mp3"
cp "$data/mpeg2-mono-64k-22050.mp3" "$tree/Talk/News at Noon.mp3"
cp "$data/mpeg25-mono-32k-11025.mp3" "$tree/Talk/Phone Call.mp3"
mkdir -p "$work/wav"

# shot NAME COMMAND...: runs COMMAND in a fresh 80 x 25 pane and waits until it has ended.
# The pane is one row taller than the screen, so the cursor line after the end does not scroll.
start() {
  local name=$1
  shift
  tmux_ kill-server 2>/dev/null || true
  rm -f "$work/$name.done"
  local command
  command=$(printf '%q ' "$@")
  tmux_ new-session -d -s shot -x 80 -y 26 -c "$work" \
    "$command; touch '$work/$name.done'; sleep 600"
  tmux_ set-option -g status off
}
wait_for_end() {
  local name=$1 i
  for ((i = 0; i < 600; i++)); do
    [[ -e $work/$name.done ]] && return 0
    sleep 0.1
  done
  echo "screenshots.sh: $name did not end" >&2
  exit 1
}
wait_for_text() {
  local text=$1 i
  for ((i = 0; i < 600; i++)); do
    tmux_ capture-pane -p -t shot | grep -qF "$text" && return 0
    sleep 0.1
  done
  echo "screenshots.sh: '$text' never appeared" >&2
  exit 1
}
capture() {  # capture NAME: the pane's top 25 rows with their colours
  tmux_ capture-pane -p -e -t shot -S 0 -E 24 >"$work/$1.ansi"
}

start list "$program" LIST music/ music.lst -r -Stat=3
wait_for_end list
capture list

start mp3towav "$program" MP3TOWAV "music/Rock/Intro.mp3" -Target=wav
wait_for_end mp3towav
capture mp3towav

start help "$program" HELP
wait_for_text "Press almost any key"
sleep 0.5
capture help
tmux_ send-keys -t shot Space
wait_for_text "Portions of code from"
wait_for_text "Press almost any key"
sleep 0.5
capture help-info
tmux_ send-keys -t shot Space
wait_for_end help

# ANSI (as tmux captures it) to HTML: 16 colours in the palette of the PC's text mode.
python3 - "$work" list mp3towav help help-info <<'PY'
import html, re, sys

work, names = sys.argv[1], sys.argv[2:]
# SGR colour numbers 0..7 are black, red, green, yellow, blue, magenta, cyan, white.
palette = ["#000000", "#aa0000", "#00aa00", "#aa5500", "#0000aa", "#aa00aa", "#00aaaa", "#aaaaaa",
           "#555555", "#ff5555", "#55ff55", "#ffff55", "#5555ff", "#ff55ff", "#55ffff", "#ffffff"]
sgr = re.compile(r"\x1b\[([0-9;:]*)m")

def render(text):
    fg, bg, bold = 7, 0, False
    rows = text.rstrip("\n").split("\n")[:25]
    rows += [""] * (25 - len(rows))
    out = []
    for row in rows:
        cells, pos = [], 0
        for m in sgr.finditer(row + "\x1b[m"):
            for ch in row[pos:m.start()]:
                shown = fg + 8 if bold and fg < 8 else fg
                cells.append((ch, shown, bg))
            pos = m.end()
            codes = [int(c) if c else 0 for c in re.split("[;:]", m.group(1))] or [0]
            i = 0
            while i < len(codes):
                c = codes[i]
                if c == 0: fg, bg, bold = 7, 0, False
                elif c == 1: bold = True
                elif c == 22: bold = False
                elif 30 <= c <= 37: fg = c - 30
                elif c == 39: fg = 7
                elif 40 <= c <= 47: bg = c - 40
                elif c == 49: bg = 0
                elif 90 <= c <= 97: fg = c - 90 + 8
                elif 100 <= c <= 107: bg = c - 100 + 8
                elif c in (38, 48) and i + 2 < len(codes) and codes[i + 1] == 5:
                    if codes[i + 2] < 16:
                        if c == 38: fg = codes[i + 2]
                        else: bg = codes[i + 2]
                    i += 2
                i += 1
        cells = cells[:80] + [(" ", 7, 0)] * (80 - len(cells))
        line, run, key = [], "", None
        for ch, f, b in cells:
            if (f, b) != key and run:
                line.append('<span style="color:%s;background:%s">%s</span>'
                            % (palette[key[0]], palette[key[1]], html.escape(run)))
                run = ""
            key = (f, b)
            run += ch
        line.append('<span style="color:%s;background:%s">%s</span>'
                    % (palette[key[0]], palette[key[1]], html.escape(run)))
        out.append("".join(line))
    return "\n".join(out)

for name in names:
    body = render(open("%s/%s.ansi" % (work, name), encoding="utf-8", errors="replace").read())
    with open("%s/%s.html" % (work, name), "w", encoding="utf-8") as f:
        f.write("""<!DOCTYPE html><html><head><meta charset="utf-8"><style>
html, body { margin: 0; background: #000; }
pre { margin: 8px; font: 16px/19px "DejaVu Sans Mono", monospace; }
</style></head><body><pre>%s</pre></body></html>
""" % body)
PY

# The page is 80 columns of DejaVu Sans Mono 16px (9.63 px each) and 25 rows of 19 px, plus margins.
sandbox=()
if [[ $(id -u) == 0 ]]; then
  sandbox=(--no-sandbox)
fi
mkdir -p "$out"
for name in list mp3towav help help-info; do
  chromium --headless "${sandbox[@]}" --disable-gpu --hide-scrollbars --force-device-scale-factor=1 \
    --window-size=787,491 --screenshot="$out/$name.png" "file://$work/$name.html" >/dev/null 2>&1
  echo "$out/$name.png"
done
