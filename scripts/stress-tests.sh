#!/bin/bash
# Runs the whole test suite under stress to show that it passes every time: built once (as
# scripts/test.sh builds it), then
#   - ROUNDS runs of the suite with ctest -j<cores> beside a CPU load of one busy process per
#     core (stress-ng --cpu 0, or a shell loop per core without stress-ng), and
#   - ROUNDS runs of two copies of the suite at once on the same build, the packaging tests
#     (label packaging: they install the package) left out of the second copy, and
#   - LIST over a live tree (scripts/live-tree.py, LIVE_TREE_RUNS runs per reader count, 200),
#   - the whole failure-point sweep (scripts/fault-sweep.py) on a Release build,
#   - runs under real limits on memory (scripts/low-memory.py) on that build.
# Every run's log is kept; the summary names each run, its result and its time.
# Usage: scripts/stress-tests.sh [build-directory]   (default build-stress; ROUNDS=5)
# Exit status 0 when every run passed, 1 otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-stress}
rounds=${ROUNDS:-5}
cores=$(nproc)

./scripts/deps.sh test
cmake -S . -B "$build" -DSORBATIX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build" -j"$cores" >/dev/null

logs=$(mktemp -d "${TMPDIR:-/tmp}/sorbatix-stress-XXXXXX")
load_pids=()
stop_load() {
  local pid
  for pid in "${load_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  load_pids=()
}
trap stop_load EXIT

start_load() {
  if command -v stress-ng >/dev/null; then
    stress-ng --cpu 0 --quiet &
    load_pids+=($!)
  else
    local i
    for ((i = 0; i < cores; i++)); do
      sh -c 'while :; do :; done' &
      load_pids+=($!)
    done
  fi
}

suite() {  # suite LOG [ctest arguments...]: one run of the suite; its status
  local log=$1
  shift
  ctest --test-dir "$build" -j"$cores" --output-on-failure "$@" >"$log" 2>&1
}

failures=0
summary=()
record() {  # record NAME STATUS SECONDS LOG
  local result=passed
  if [[ $2 != 0 ]]; then
    result="FAILED ($(grep -c -- '- .*(Failed\|Timeout\|SEGFAULT\|Subprocess' "$4" || true) tests)"
    failures=$((failures + 1))
  fi
  summary+=("$(printf '%-24s %-20s %4d s  %s' "$1" "$result" "$3" "$4")")
  echo "${summary[-1]}"
}

started=$SECONDS
for ((round = 1; round <= rounds; round++)); do
  start_load
  begin=$SECONDS
  status=0
  suite "$logs/load-$round.log" || status=$?
  stop_load
  record "under load, round $round" "$status" $((SECONDS - begin)) "$logs/load-$round.log"
done

for ((round = 1; round <= rounds; round++)); do
  begin=$SECONDS
  suite "$logs/twin-$round-a.log" &
  first=$!
  second=0
  suite "$logs/twin-$round-b.log" -LE packaging || second=$?
  status=0
  wait "$first" || status=$?
  seconds=$((SECONDS - begin))
  record "two at once, round $round" "$status" "$seconds" "$logs/twin-$round-a.log"
  record "  (second copy)" "$second" "$seconds" "$logs/twin-$round-b.log"
done

# LIST over a live tree: 200 runs with each of 1, 8 and 64 readers while the tree changes.
begin=$SECONDS
status=0
./scripts/live-tree.py "$build/sorbatix" --runs "${LIVE_TREE_RUNS:-200}" >"$logs/live-tree.log" 2>&1 ||
  status=$?
record "live tree" "$status" $((SECONDS - begin)) "$logs/live-tree.log"

# Every failure point: each system call of LIST (plain, -Csv, -Json) and MP3TOWAV failed at its
# N-th call for every N, with each error that applies, on a Release build.
begin=$SECONDS
status=0
{ cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release >/dev/null &&
  cmake --build build-release -j"$cores" --target sorbatix >/dev/null &&
  ./scripts/fault-sweep.py build-release/sorbatix; } >"$logs/fault-sweep.log" 2>&1 || status=$?
record "fault sweep" "$status" $((SECONDS - begin)) "$logs/fault-sweep.log"

# Runs short of memory: LIST and MP3TOWAV under prlimit --data and --as at limits from below
# the start to above the need, on the same Release build.
begin=$SECONDS
status=0
./scripts/low-memory.py build-release/sorbatix >"$logs/low-memory.log" 2>&1 || status=$?
record "low memory" "$status" $((SECONDS - begin)) "$logs/low-memory.log"

echo
echo "stress-tests: $((2 * rounds)) rounds in $((SECONDS - started)) s, $failures failed runs"
for line in "${summary[@]}"; do
  echo "  $line"
done
if ((failures > 0)); then
  grep -h -A3 'The following tests FAILED' "$logs"/*.log || true
  exit 1
fi
