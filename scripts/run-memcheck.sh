#!/usr/bin/env bash
# Runs every test program of a build (but the range-edge pages) under
# valgrind's memcheck: no error and no definite or indirect leak is allowed.
# Each program runs as one GoogleTest shard per job, the shards side by side,
# so that one slow program does not hold up the run.
# Usage: scripts/run-memcheck.sh BUILD_DIR [JOBS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
jobs=${2:-$(nproc)}

run_shard() {
  local t=$1 shard=$2 shards=$3 log=$4
  if GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$shard \
      valgrind --quiet --error-exitcode=99 --leak-check=full \
      --errors-for-leak-kinds=definite,indirect --show-leak-kinds=definite,indirect \
      "$t" --gtest_brief=1 >"$log" 2>&1; then
    rm -f "$log.failed"
  else
    touch "$log.failed"
  fi
}
export -f run_shard

programs=()
for t in "$build"/tests/zs_*_tests; do
  # The pages of the range-edge tests (20000 x 20000 and the like) take
  # hours under valgrind; the sanitizer run covers them.
  [ "$(basename "$t")" = zs_extreme_tests ] && continue
  programs+=("$t")
done

for t in "${programs[@]}"; do
  for ((s = 0; s < jobs; s++)); do echo "$t $s $jobs $build/$(basename "$t").memcheck.$s.log"; done
done | xargs -P "$jobs" -L 1 bash -c 'run_shard "$@"' _

status=0
for t in "${programs[@]}"; do
  name=$(basename "$t")
  failed=0
  for ((s = 0; s < jobs; s++)); do
    log="$build/$name.memcheck.$s.log"
    if [ -e "$log.failed" ]; then
      failed=1
      echo "$name (shard $s of $jobs): memcheck FAILED"
      tail -n 60 "$log"
    fi
  done
  if [ $failed = 0 ]; then echo "$name: clean under memcheck"; else status=1; fi
done
exit $status
