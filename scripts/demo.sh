#!/bin/sh
# Builds the program, lists the bundled sample collection samples/ with its whole tree and the
# final statistics, and shows the listing (a CP437 text file with CR LF line ends) as UTF-8.
set -eu
cd "$(dirname "$0")/.."
./scripts/deps.sh build
cmake -S . -B build -DSORBATIX_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" >/dev/null
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
./build/sorbatix LIST samples/ "$out/samples.lst" -r -Stat=3
echo
iconv -f CP437 -t UTF-8 "$out/samples.lst" | tr -d '\r'
