#!/bin/sh
# Installs what is missing, builds with address and undefined-behaviour sanitizers and runs
# every test.
set -eu
cd "$(dirname "$0")/.."
./scripts/deps.sh test
cmake -S . -B build-test -DSORBATIX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
cmake --build build-test -j"$(nproc)"
ctest --test-dir build-test --output-on-failure -j2
