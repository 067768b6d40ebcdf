#!/bin/bash
# Builds the Debian package and checks what it installs: the program runs and shows its usage
# screen with exit status 0, its manual page renders without warnings through man, the bash
# completion is in place, the binary is stripped, the documents are where Debian wants them
# (README and CHANGELOG compressed), lintian is told about the program's own spellings, the
# package names its home page, and a second build in another directory gives the same bytes.
#
# Run as root in CI (CI set in the environment) or with --system, the package is installed into
# the real system with dpkg -i and removed again at the end; otherwise it is unpacked into a
# temporary root with dpkg-deb -x.
# Usage: tests/packaging/check_package.sh [--system] [build-directory]
# Exit status 0 when every check passes, 1 when one fails, 77 when a tool it needs is missing.

# The bash -c checks take their file as "$1": the single quotes are meant.
# shellcheck disable=SC2016
set -euo pipefail
cd "$(dirname "$0")/../.."

system=0
if [[ ${1-} == --system ]]; then
  system=1
  shift
elif [[ $(id -u) == 0 && -n ${CI-} ]]; then
  system=1
fi
build=${1:-build-package}

for tool in cmake cpack dpkg-deb man groff readelf; do
  if ! command -v "$tool" >/dev/null; then
    echo "check_package: $tool is missing; skipped"
    exit 77
  fi
done

failures=0
check() {  # check WHAT COMMAND...: runs COMMAND, reports WHAT as passed or failed
  local what=$1
  shift
  if "$@"; then
    echo "ok   $what"
  else
    echo "FAIL $what"
    failures=$((failures + 1))
  fi
}

deb=$(scripts/package.sh "$build" | tail -n 1)
echo "package: $deb"
version=$(sed -n 's/^project(sorbatix VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

work=$(mktemp -d)
installed=0
cleanup() {
  if ((installed)); then
    dpkg -r sorbatix >/dev/null || echo "FAIL dpkg -r sorbatix"
  fi
  rm -rf "$work"
}
trap cleanup EXIT

for device in utf8 ascii; do
  check "groff -ww -man -T$device reports nothing on docs/sorbatix.1" \
    test -z "$(groff -ww -man -T"$device" docs/sorbatix.1 2>&1 >/dev/null)"
done
cmake --install "$build" --prefix "$work/prefix" >/dev/null
for path in bin/sorbatix share/man/man1/sorbatix.1.gz share/bash-completion/completions/sorbatix \
  share/doc/sorbatix/copyright; do
  check "cmake --install puts $path below the prefix" test -e "$work/prefix/$path"
done

check "package name and version from CMakeLists.txt ($version)" \
  test "$(dpkg-deb -f "$deb" Package Version | paste -sd' ')" = \
  "Package: sorbatix Version: $version"
check "section sound, maintainer set" \
  test "$(dpkg-deb -f "$deb" Section Maintainer | paste -sd';')" = \
  "Section: sound;Maintainer: Sorbatix developers <sorbatix@example.org>"
check "dependencies found by dpkg-shlibdeps (libc6, TagLib)" \
  bash -c 'grep -q libc6 <<<"$1" && grep -q libtag1v5 <<<"$1"' _ "$(dpkg-deb -f "$deb" Depends)"
check "Homepage field: the maker's home page the screens show" \
  test "$(dpkg-deb -f "$deb" Homepage)" = "http://sorbatix.test/"

unpacked=$work/root
dpkg-deb -x "$deb" "$unpacked"
if ((system)); then
  dpkg -i "$deb" >/dev/null
  installed=1
  root=
  program=sorbatix
  check "dpkg -i put sorbatix on the PATH as /usr/bin/sorbatix" \
    test "$(command -v sorbatix)" = /usr/bin/sorbatix
  manual=(man --warnings sorbatix)
  if [[ ! -e /usr/share/man/man1/sorbatix.1.gz ]] &&
    grep -qs 'path-exclude.*/usr/share/man' /etc/dpkg/dpkg.cfg.d/*; then
    # Minimal container images tell dpkg to drop every manual page.
    echo "note: dpkg excludes /usr/share/man on this machine; the page is checked from the package"
    root=$unpacked
    manual=(man --warnings -l "$unpacked/usr/share/man/man1/sorbatix.1.gz")
  fi
else
  root=$unpacked
  program=$root/usr/bin/sorbatix
  manual=(man --warnings -l "$root/usr/share/man/man1/sorbatix.1.gz")
fi

files=$(dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's:^\./:/:' | sort)
for path in /usr/bin/sorbatix /usr/share/man/man1/sorbatix.1.gz \
  /usr/share/bash-completion/completions/sorbatix /usr/share/doc/sorbatix/copyright \
  /usr/share/doc/sorbatix/changelog.gz /usr/share/doc/sorbatix/README.md.gz \
  /usr/share/doc/sorbatix/CHANGELOG.md.gz /usr/share/lintian/overrides/sorbatix; do
  check "package holds $path" grep -qx "$path" <<<"$files"
done
check "manual page compressed with gzip -9n (no name, no time stamp)" \
  bash -c '[[ $(od -An -tx1 -j3 -N6 "$1" | tr -d " ") == 000000000002 ]]' _ \
  "$root/usr/share/man/man1/sorbatix.1.gz"
for document in README.md CHANGELOG.md; do
  check "$document.gz is $document, compressed with gzip -9n" \
    bash -c 'cmp -s <(gzip -dc "$1") "$2" && [[ $(od -An -tx1 -j3 -N6 "$1" | tr -d " ") == 000000000002 ]]' \
    _ "$unpacked/usr/share/doc/sorbatix/$document.gz" "$document"
done
check "the lintian overrides say why (a comment) and name both spellings" \
  bash -c 'grep -q "^#" "$1" && grep -q Unknow "$1" && grep -q Lenght "$1"' _ \
  "$unpacked/usr/share/lintian/overrides/sorbatix"
if command -v lintian >/dev/null; then
  check "lintian finds no spelling tag left unexplained" \
    bash -c '! lintian -I --tag-display-limit 0 "$1" 2>/dev/null | grep -E "spelling-error|typo-in"' \
    _ "$deb"
fi
check "binary is stripped (no symbol table)" \
  bash -c '! readelf -S "$1" | grep -q "\.symtab"' _ "$root/usr/bin/sorbatix"

# The program, from an empty directory, without a terminal.
mkdir "$work/run"
set +e
(cd "$work/run" && "$program" </dev/null >"$work/usage.txt" 2>"$work/usage.err")
status=$?
set -e
check "sorbatix runs with exit status 0" test "$status" = 0
check "sorbatix shows the general usage screen" \
  grep -q 'Sorbatix Command \[-Switches\] \[-Help\]' "$work/usage.txt"
check "the screen header carries the short version ${version%.*}" \
  grep -q "Sorbatix ${version%.*}" "$work/usage.txt"
check "nothing on standard error" test ! -s "$work/usage.err"
check "sorbatix --version answers sorbatix $version" \
  test "$("$program" --version 2>&1)" = "sorbatix $version"

# The manual page.
"${manual[@]}" >"$work/man.txt" 2>"$work/man.err" || true
check "${manual[*]} renders the page" grep -q 'list MP3 collections' "$work/man.txt"
check "man reports no warning" test ! -s "$work/man.err"
# In the C locale man renders for an ASCII terminal: every character of the page has a fallback.
(LC_ALL=C "${manual[@]}" >"$work/man-c.txt" 2>"$work/man-c.err") || true
check "LC_ALL=C ${manual[*]} renders without a warning" test ! -s "$work/man-c.err"
check "LC_ALL=C ${manual[*]} writes ASCII only" \
  bash -c 'grep -q "list MP3 collections" "$1" && ! LC_ALL=C grep -qP "[^\\x00-\\x7F]" "$1"' _ \
  "$work/man-c.txt"
check "the manual page carries version $version" grep -q "sorbatix $version" "$work/man.txt"
if [[ $root == "$unpacked" ]]; then
  (MANPATH=$root/usr/share/man man --warnings sorbatix >"$work/man2.txt" 2>&1) || true
  check "man sorbatix finds the page below the unpacked root" \
    grep -q 'list MP3 collections' "$work/man2.txt"
fi

# The completion, as bash-completion loads it.
check "bash completion defines the sorbatix completion" \
  bash -c 'source "$1" && complete -p sorbatix | grep -q _sorbatix' _ \
  "$root/usr/share/bash-completion/completions/sorbatix"

# Reproducible: the same sources built again in another directory give the same .deb bytes.
again=$(scripts/package.sh "$work/build-again" 2>/dev/null | tail -n 1)
check "a second build in another directory gives the same .deb, byte for byte" cmp -s "$deb" "$again"

if ((failures)); then
  echo "check_package: $failures check(s) failed"
  exit 1
fi
echo "check_package: all checks passed"
