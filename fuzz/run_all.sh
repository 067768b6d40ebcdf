#!/bin/sh
# Builds the libFuzzer targets with clang and runs each for a bounded time over its seed
# corpus; prints the executions per target and fails when any target reports a finding.
#
#   fuzz/run_all.sh [build-dir]        FUZZ_SECONDS=30 per target by default
#                                      FUZZ_MAX_LEN, FUZZ_RSS_MB, FUZZ_MALLOC_MB: the input and
#                                      memory limits (2 MiB, 1024 MiB, 256 MiB)
#                                      FUZZ_TARGETS="a_fuzzer b_fuzzer" to run some only
# New inputs that widen coverage go to <build-dir>/fuzz/work/<target> (the committed seeds
# in fuzz/corpus/ are only read); findings to <build-dir>/fuzz/findings/<date-time>/.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-fuzz}
# The targets that change into a scratch directory need every path absolute.
mkdir -p "$build"
build=$(cd "$build" && pwd)
seconds=${FUZZ_SECONDS:-30}
# Inputs up to 2 MiB (a tag of compressed frames that inflate a thousandfold fits), each run
# within a memory limit: a single allocation over malloc_mb, or a peak over rss_mb, is a
# finding (out-of-memory).
max_len=${FUZZ_MAX_LEN:-2097152}
rss_mb=${FUZZ_RSS_MB:-1024}
malloc_mb=${FUZZ_MALLOC_MB:-256}

if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DSORBATIX_FUZZERS=ON \
    -DSORBATIX_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
if ! cmake --build "$build" --target sorbatix_fuzzers -j2 >"$build/fuzz-build.log" 2>&1; then
  tail -n 40 "$build/fuzz-build.log" >&2
  echo "Building the fuzz targets failed (log: $build/fuzz-build.log)" >&2
  exit 1
fi

targets=${FUZZ_TARGETS:-$(cd "$root/fuzz" && ls ./*_fuzzer.cpp | sed 's|^\./||; s|\.cpp$||')}
findings=$build/fuzz/findings/$(date +%Y%m%d-%H%M%S)
mkdir -p "$findings"
# Files made of fuzz bytes go to memory when it can: no disk traffic, and tmpfs takes the
# sparse files of many terabytes that ext4 refuses.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi

failed=""
summary=""
for target in $targets; do
  work=$build/fuzz/work/$target
  log=$build/fuzz/$target.log
  mkdir -p "$work"
  status=0
  "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb="$rss_mb" \
    -malloc_limit_mb="$malloc_mb" -max_len="$max_len" -print_final_stats=1 \
    -artifact_prefix="$findings/$target-" \
    "$work" "$root/fuzz/corpus/$target" >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  left=$(ls "$findings" | grep -c "^$target-" || true)
  if [ "$status" -ne 0 ] || [ "$left" -ne 0 ]; then
    failed="$failed $target"
    echo "== $target: FINDING (exit $status), log $log" >&2
    grep -E 'ERROR|runtime error|fuzz check failed|SUMMARY|Test unit written' "$log" | head -n 20 >&2
  fi
  line=$(printf '%-28s %12s executions in %s s' "$target" "${runs:-?}" "$seconds")
  echo "$line"
  summary="$summary$line
"
done

printf '\nFuzzing summary (%s s per target):\n%s' "$seconds" "$summary"
if [ -n "$failed" ]; then
  echo "Findings in:$failed (inputs in $findings)" >&2
  exit 1
fi
echo "No finding."
