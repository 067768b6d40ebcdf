#!/bin/sh
# Builds the program and shows its general usage screen.
set -eu
cd "$(dirname "$0")/.."
cmake -S . -B build -DSORBATIX_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" >/dev/null
./build/sorbatix
