#!/bin/sh
# CI step after the tests: a Release build with warnings as errors, the quick failure-point
# sweep over it, then the libFuzzer targets
# built with clang and each run for a bounded time (30 s unless FUZZ_SECONDS says otherwise);
# the log shows the executions per target, and any finding fails the step.
set -eu
cd "$(dirname "$0")/.."
if ! command -v clang++ >/dev/null 2>&1; then
  echo "ci-extra: clang++ is needed for the fuzz targets" >&2
  exit 1
fi
# The optimiser finds warnings that the Debug build of the tests does not: the Release build,
# tests included, must compile clean too.
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DSORBATIX_WERROR=ON >/dev/null
cmake --build build-release -j"$(nproc)"

# Every failure point of the system calls, one error each (scripts/fault-sweep.py; the whole
# sweep is in scripts/stress-tests.sh), on the Release build: a sanitizer's runtime makes calls
# of its own that it cannot do without.
./scripts/fault-sweep.py build-release/sorbatix --quick
# Runs under real limits on memory: exit 0 with the clean output or the fatal report, never an
# abort (scripts/low-memory.py; the limits on the address space too in scripts/stress-tests.sh).
./scripts/low-memory.py build-release/sorbatix --quick

FUZZ_SECONDS=${FUZZ_SECONDS:-30} ./fuzz/run_all.sh "${SORBATIX_FUZZ_BUILD:-build-fuzz}"
