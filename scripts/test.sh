#!/bin/sh
# Installs what is missing, checks the includes against the library graph, builds with
# address and undefined-behaviour sanitizers (warnings as errors) and runs every test.
set -eu
cd "$(dirname "$0")/.."
./scripts/deps.sh test
./scripts/check-layers.py
cmake -S . -B build-test -DSORBATIX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DSORBATIX_WERROR=ON
cmake --build build-test -j"$(nproc)"
ctest --test-dir build-test --output-on-failure -j2
