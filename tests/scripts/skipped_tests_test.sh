#!/usr/bin/env bash
# scripts/skipped-tests.sh on a CTest log holding a GoogleTest skip, a pytest
# skip, a program that exited as skipped and tests that passed: it must name
# exactly the three skipped ones, each with its reason.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/zefseg-skipped-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/Testing/Temporary"
cat >"$work/Testing/Temporary/LastTest.log" <<'LOG'
1/4 Testing: Suite.Passes
1/4 Test: Suite.Passes
Output:
----------------------------------------------------------
[ RUN      ] Suite.Passes
[       OK ] Suite.Passes (0 ms)
<end of output>
2/4 Testing: Suite.NeedsShared
2/4 Test: Suite.NeedsShared
Output:
----------------------------------------------------------
[ RUN      ] Suite.NeedsShared
cli_test.cpp:560: Skipped
no shared folder (set ZEFSEG_SHARED_DIR to it)
[  SKIPPED ] Suite.NeedsShared (0 ms)
[  SKIPPED ] 1 test, listed below:
<end of output>
3/4 Testing: python_test_batch
3/4 Test: python_test_batch
Output:
----------------------------------------------------------
........s
SKIPPED [1] test_batch.py:155: no scoring script
8 passed, 1 skipped in 4.13s
<end of output>
4/4 Testing: browser_report
4/4 Test: browser_report
Output:
----------------------------------------------------------
skipped: no chromium on PATH
<end of output>
LOG
out=$("$root/scripts/skipped-tests.sh" "$work")
expected="Skipped tests (3), with the reason each gave:
  Suite.NeedsShared: no shared folder (set ZEFSEG_SHARED_DIR to it)
  python_test_batch: test_batch.py:155: no scoring script
  browser_report: no chromium on PATH"
if [ "$out" != "$expected" ]; then
  printf 'got:\n%s\nexpected:\n%s\n' "$out" "$expected" >&2
  exit 1
fi
# A run with nothing skipped says so.
sed -i '/Skipped\|SKIPPED\|skipped/d' "$work/Testing/Temporary/LastTest.log"
[ "$("$root/scripts/skipped-tests.sh" "$work")" = "No test was skipped." ]
