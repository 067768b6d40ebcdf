#!/bin/sh
# Installs what the package build needs (scripts/deps.sh package), builds a Release of sorbatix
# with Debian's hardening flags, makes the Debian package with cpack -G DEB, checks it with
# lintian (an error fails the script) and prints the .deb's path as the last line of its output.
# Two runs over the same sources give the same .deb, byte for byte: SOURCE_DATE_EPOCH (the date
# of the manual page's .TH line unless set) stamps every file, and the build directory's path is
# mapped away from the binary.
# Usage: scripts/package.sh [build-directory]   (default: build-package)
set -eu
cd "$(dirname "$0")/.."
build=${1:-build-package}
umask 022
./scripts/deps.sh package >&2

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  day=$(sed -n 's/^\.TH [^"]*"\([0-9-]*\)".*/\1/p' docs/sorbatix.1)
  SOURCE_DATE_EPOCH=$(date -u -d "$day" +%s)
fi
export SOURCE_DATE_EPOCH

cxxflags=
ldflags=
if command -v dpkg-buildflags >/dev/null 2>&1; then
  export DEB_BUILD_MAINT_OPTIONS="${DEB_BUILD_MAINT_OPTIONS:-hardening=+all}"
  cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
  ldflags=$(dpkg-buildflags --get LDFLAGS)
fi

mkdir -p "$build"
cxxflags="$cxxflags -ffile-prefix-map=$(pwd)=. -ffile-prefix-map=$(cd "$build" && pwd)=build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DSORBATIX_TESTS=OFF -DSORBATIX_SANITIZE=OFF \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >&2
cmake --build "$build" -j2 >&2

rm -f "$build"/sorbatix_*.deb
(cd "$build" && cpack -G DEB >&2)
deb=$(ls "$build"/sorbatix_*.deb)

if command -v lintian >/dev/null 2>&1; then
  # --fail-on error: warnings and notes are shown but do not fail the package.
  lintian --fail-on error --tag-display-limit 0 "$deb" >&2
else
  echo "package.sh: lintian is not installed; the package was not checked" >&2
fi
echo "$(cd "$(dirname "$deb")" && pwd)/$(basename "$deb")"
