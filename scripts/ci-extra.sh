#!/bin/sh
# CI step after the tests: builds the libFuzzer targets with clang and runs each for a
# bounded time (30 s unless FUZZ_SECONDS says otherwise); the log shows the executions per
# target, and any finding fails the step.
set -eu
cd "$(dirname "$0")/.."
if ! command -v clang++ >/dev/null 2>&1; then
  echo "ci-extra: clang++ is needed for the fuzz targets" >&2
  exit 1
fi
FUZZ_SECONDS=${FUZZ_SECONDS:-30} ./fuzz/run_all.sh "${SORBATIX_FUZZ_BUILD:-build-fuzz}"
