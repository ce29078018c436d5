#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer, writes their seed corpora from the drawn test
# pages and runs each target for a bounded time (default 30 s each, two at
# a time).  A crash, a sanitizer report, a leak or a hang fails the run; the
# input that found it is left in build/fuzz/findings/<target>/ and belongs
# in fuzz/regressions/<target>/ once the fault is fixed.
# Usage: scripts/run-fuzz.sh [SECONDS_PER_TARGET]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
jobs=$(nproc 2>/dev/null || echo 2)

CC=clang-14 CXX=clang++-14 cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEFSEG_FUZZ=ON \
  -DZEFSEG_BUILD_TESTS=OFF -DZEFSEG_BUILD_BENCH=OFF -DZEFSEG_BUILD_TOOLS=OFF >/dev/null
cmake --build build/fuzz -j "$jobs"
rm -rf build/fuzz/corpus build/fuzz/findings
build/fuzz/fuzz/make_seeds build/fuzz/corpus

run_target() {
  local t=$1
  mkdir -p "build/fuzz/findings/$t" "build/fuzz/corpus/$t"
  [ -d "fuzz/regressions/$t" ] && cp -n fuzz/regressions/"$t"/* "build/fuzz/corpus/$t/" 2>/dev/null || true
  if ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
      "build/fuzz/fuzz/$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 -print_final_stats=1 \
      -artifact_prefix="build/fuzz/findings/$t/" "build/fuzz/corpus/$t" >"build/fuzz/$t.log" 2>&1; then
    echo "$t: $(grep -m1 'stat::number_of_executed_units' "build/fuzz/$t.log" | awk '{print $2}') executions, no finding"
  else
    echo "$t: FINDING (see build/fuzz/$t.log and build/fuzz/findings/$t/)"
    tail -n 40 "build/fuzz/$t.log"
    return 1
  fi
}

status=0
targets=$(cd build/fuzz/fuzz && ls fuzz_* | grep -v '\.')
pids=()
for t in $targets; do
  run_target "$t" & pids+=($!)
  if [ ${#pids[@]} -ge 2 ]; then
    wait "${pids[0]}" || status=1
    pids=("${pids[@]:1}")
  fi
done
for p in "${pids[@]}"; do wait "$p" || status=1; done
exit $status
