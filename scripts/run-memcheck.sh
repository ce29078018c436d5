#!/usr/bin/env bash
# Runs every test program of a build (but the range-edge pages) under
# valgrind's memcheck: no error and no definite or indirect leak is allowed.
# Usage: scripts/run-memcheck.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
status=0
for t in "$build"/tests/zs_*_tests; do
  name=$(basename "$t")
  # The pages of the range-edge tests (20000 x 20000 and the like) take
  # hours under valgrind; the sanitizer run covers them.
  [ "$name" = zs_extreme_tests ] && continue
  if valgrind --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect \
      --show-leak-kinds=definite,indirect "$t" --gtest_brief=1 >"$build/$name.memcheck.log" 2>&1; then
    echo "$name: clean under memcheck"
  else
    echo "$name: memcheck FAILED"
    tail -n 60 "$build/$name.memcheck.log"
    status=1
  fi
done
exit $status
