# bash completion for sorbatix: command words, the switches of each command, their values, and
# file and directory names. Installed as share/bash-completion/completions/sorbatix.
#
# Command words and switch names are case-free for the program, so a typed prefix is matched
# without regard to case.

# _sorbatix_match PREFIX CANDIDATE...: adds to COMPREPLY every candidate that begins with PREFIX,
# case ignored. Each word offered begins with PREFIX as typed (so readline never drops letters):
# the candidate itself when it matches exactly, in small letters or capitals when PREFIX is all
# small letters or all capitals, else PREFIX followed by the rest of the candidate.
_sorbatix_match() {
  local prefix=$1 lower candidate
  shift
  lower=${prefix,,}
  for candidate in "$@"; do
    if [[ ${candidate,,} != "$lower"* ]]; then
      continue
    fi
    if [[ $candidate == "$prefix"* ]]; then
      COMPREPLY+=("$candidate")
    elif [[ $prefix == "$lower" ]]; then
      COMPREPLY+=("${candidate,,}")
    elif [[ $prefix == "${prefix^^}" ]]; then
      COMPREPLY+=("${candidate^^}")
    else
      COMPREPLY+=("$prefix${candidate:${#prefix}}")
    fi
  done
}

# _sorbatix_paths KIND PREFIX: names that begin with PREFIX: directories (KIND d), files (f), or
# MP3 files and directories (mp3, the only extension asked for). Uses bash-completion's _filedir where it is loaded.
_sorbatix_paths() {
  local kind=$1 prefix=$2
  compopt -o filenames 2>/dev/null
  if declare -F _filedir >/dev/null; then
    case $kind in
      d) cur=$prefix _filedir -d ;;
      f) cur=$prefix _filedir ;;
      *) cur=$prefix _filedir "$kind" ;;
    esac
    return
  fi
  case $kind in
    d) _sorbatix_lines < <(compgen -d -- "$prefix") ;;
    f) _sorbatix_lines < <(compgen -f -- "$prefix") ;;
    *)
      _sorbatix_lines < <(compgen -d -- "$prefix")
      _sorbatix_lines < <(compgen -f -X '!*.[mM][pP]3' -- "$prefix")
      ;;
  esac
}

# _sorbatix_lines: adds every line of its input to COMPREPLY (names with blanks stay whole).
_sorbatix_lines() {
  local line
  while IFS= read -r line; do
    COMPREPLY+=("$line")
  done
}


# _sorbatix_value SWITCH VALUE: the values of a switch written as SWITCH=VALUE.
_sorbatix_value() {
  local name=${1^^} value=$2
  case $name in
    -STAT)
      _sorbatix_match "$value" 0 1 2 3
      ;;
    -SHOW)
      # Filter words are joined by "+": complete the last one.
      local head=
      if [[ $value == *+* ]]; then
        head=${value%+*}+
        value=${value##*+}
      fi
      local saved=("${COMPREPLY[@]}")
      COMPREPLY=()
      _sorbatix_match "$value" MP3 AUDIO GRAPHICS PLAYLIST OTHER
      local i
      for i in "${!COMPREPLY[@]}"; do
        COMPREPLY[i]=$head${COMPREPLY[i]}
      done
      COMPREPLY=("${saved[@]}" "${COMPREPLY[@]}")
      compopt -o nospace 2>/dev/null
      ;;
    -TARGET)
      _sorbatix_paths d "$value"
      ;;
  esac
}

_sorbatix() {
  COMPREPLY=()
  local cword=$COMP_CWORD
  local -a words=("${COMP_WORDS[@]}")
  local cur=${words[cword]}

  if ((cword == 1)); then
    if [[ $cur == -* ]]; then
      _sorbatix_match "$cur" --help --version
    else
      _sorbatix_match "$cur" LIST MP3TOWAV MP32WAV MP3WAV HELP
    fi
    return
  fi

  local command=${words[1]^^}
  local -a switches
  case $command in
    LIST)
      switches=(-Vl -VLabel -VolumeLabel -r -Recursive -s -f -FullPath -Full -Empty -Stat= -USA
                -Show= -Exact -UTF8 -Csv -Json -Help)
      ;;
    MP3TOWAV | MP32WAV | MP3WAV)
      switches=(-Target= -Exact -Help)
      ;;
    *)
      return
      ;;
  esac

  # SWITCH=VALUE: bash splits it at "=" when "=" is one of its word breaks ("-Stat" "=" "2"),
  # otherwise it is a single word.
  if [[ $cur == = ]]; then
    _sorbatix_value "${words[cword - 1]}" ""
    return
  fi
  if [[ ${words[cword - 1]} == = && cword -ge 3 ]]; then
    _sorbatix_value "${words[cword - 2]}" "$cur"
    return
  fi
  if [[ $cur == -*=* ]]; then
    local name=${cur%%=*} value=${cur#*=}
    local before=${#COMPREPLY[@]}
    _sorbatix_value "$name" "$value"
    local i
    for ((i = before; i < ${#COMPREPLY[@]}; i++)); do
      COMPREPLY[i]=$name=${COMPREPLY[i]}
    done
    return
  fi

  if [[ $cur == -* ]]; then
    _sorbatix_match "$cur" "${switches[@]}"
    if [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]]; then
      compopt -o nospace 2>/dev/null
    fi
    return
  fi

  # Plain words before the current one: LIST takes a directory, then the listing file;
  # MP3TOWAV one MP3 file.
  local plain=0 i
  for ((i = 2; i < cword; i++)); do
    if [[ ${words[i]} == -* || ${words[i]} == = || ${words[i - 1]} == = ]]; then
      continue
    fi
    ((plain++))
  done
  case $command in
    LIST)
      if ((plain == 0)); then
        _sorbatix_paths d "$cur"
      elif ((plain == 1)); then
        _sorbatix_paths f "$cur"
      fi
      ;;
    *)
      if ((plain == 0)); then
        _sorbatix_paths mp3 "$cur"
      fi
      ;;
  esac
}

complete -F _sorbatix sorbatix
