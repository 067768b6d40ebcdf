#!/bin/bash
# Checks the bash completion of sorbatix: each row types a command line, presses Tab at its end and
# compares the offered words. Runs once with bash-completion's helpers loaded (when installed) and
# once without them.
# Usage: tests/packaging/check_completion.sh
set -u
here=$(cd "$(dirname "$0")" && pwd)
completion=$here/../../completion/sorbatix.bash

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/Rock" "$tree/Rap Dir"
: >"$tree/song.mp3"
: >"$tree/LOUD.MP3"
: >"$tree/notes.txt"

# One row: why | the words typed, as shell words (the last one is completed; '' for an empty word) |
# the words expected, separated by ";".
rows=(
  "command words from nothing|sorbatix ''|HELP;LIST;MP32WAV;MP3TOWAV;MP3WAV"
  "command word keeps the typed case|sorbatix li|list"
  "--help and --version in the place of the command word|sorbatix -|--help;--version"
  "--version from its start|sorbatix --v|--version"
  "the three MP3TOWAV spellings|sorbatix Mp3|Mp32WAV;Mp3TOWAV;Mp3WAV"
  "LIST switches starting with -s, small letters kept|sorbatix LIST -s|-s;-show=;-stat="
  "LIST switches in their own spelling|sorbatix LIST -S|-Show=;-Stat=;-S"
  "capitals typed give capitals|sorbatix LIST -US|-USA"
  "-Show= word in capitals|sorbatix LIST -Show = GR|GRAPHICS"
  "LIST switch typed in small letters|sorbatix list -ut|-utf8"
  "LIST -e gives -Empty and -Exact|sorbatix LIST -e|-empty;-exact"
  "LIST -j gives -Json, -c gives -Csv|sorbatix LIST -J|-Json"
  "LIST record switches in small letters|sorbatix LIST -c|-csv"
  "MP3TOWAV switches|sorbatix MP3TOWAV -|-Exact;-Help;-Target="
  "HELP takes nothing|sorbatix HELP -|"
  "unknown command takes nothing|sorbatix LISTS -|"
  "-Stat= values, split at =|sorbatix LIST -Stat = ''|0;1;2;3"
  "-Stat= value after the =|sorbatix LIST -Stat =|0;1;2;3"
  "-Stat= values, one word|sorbatix LIST -Stat=|-Stat=0;-Stat=1;-Stat=2;-Stat=3"
  "-Show= first filter word|sorbatix LIST -Show = p|playlist"
  "-Show= word after a +|sorbatix LIST -Show = mp3+au|mp3+audio"
  "-show= as one word|sorbatix LIST -show=g|-show=graphics"
  "LIST path: directories only|sorbatix LIST $tree/R|$tree/Rap Dir;$tree/Rock"
  "LIST second word: any file|sorbatix LIST -r $tree $tree/n|$tree/notes.txt"
  "LIST third word: nothing|sorbatix LIST $tree out.lst $tree/|"
  "MP3TOWAV file: MP3 files and directories|sorbatix MP3WAV $tree/|$tree/LOUD.MP3;$tree/Rap Dir;$tree/Rock;$tree/song.mp3"
  "-Target= directories|sorbatix MP3TOWAV song.mp3 -Target = $tree/Ro|$tree/Rock"
)

run_rows() {
  local label=$1 failures=0 row why typed expected got
  for row in "${rows[@]}"; do
    IFS='|' read -r why typed expected <<<"$row"
    eval "COMP_WORDS=($typed)"
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=${COMP_WORDS[*]}
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _sorbatix
    got=$( ((${#COMPREPLY[@]})) && printf '%s\n' "${COMPREPLY[@]}" | sed 's:/$::' | LC_ALL=C sort | paste -sd';')
    expected=$(tr ';' '\n' <<<"$expected" | sed '/^$/d' | LC_ALL=C sort | paste -sd';')
    if [[ $got != "$expected" ]]; then
      echo "FAIL ($label) $why: typed [$typed]"
      echo "  expected [$expected]"
      echo "  got      [$got]"
      failures=$((failures + 1))
    fi
  done
  return $failures
}

status=0
(
  # shellcheck source=/dev/null
  source "$completion"
  run_rows "plain bash"
) || status=1
if [[ -r /usr/share/bash-completion/bash_completion ]]; then
  (
    # shellcheck source=/dev/null
    source /usr/share/bash-completion/bash_completion
    # shellcheck source=/dev/null
    source "$completion"
    run_rows "with bash-completion"
  ) || status=1
else
  echo "bash-completion is not installed: checked without its helpers only"
fi
if ((status == 0)); then
  echo "completion: all ${#rows[@]} rows pass"
fi
exit $status
