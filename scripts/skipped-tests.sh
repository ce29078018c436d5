#!/usr/bin/env bash
# Lists the tests of the last CTest run in BUILD_DIR that were skipped, each
# with the reason it gave (GoogleTest, pytest -rs, and programs that exit 77).
# Usage: scripts/skipped-tests.sh BUILD_DIR
set -euo pipefail
log=${1:?usage: skipped-tests.sh BUILD_DIR}/Testing/Temporary/LastTest.log
[ -f "$log" ] || { echo "no test log in $1" >&2; exit 1; }
skipped=$(awk '
  /^[0-9]+\/[0-9]+ Testing: / { name = $3; reason = ""; skipped = 0; prev = ""; next }
  prev ~ /: Skipped$/ && reason == "" { reason = $0 }
  /^\[  SKIPPED \] .*\(/ { skipped = 1 }
  /^SKIPPED \[[0-9]+\] / { line = $0; sub(/^SKIPPED \[[0-9]+\] /, "", line); print "  " name ": " line }
  /^skipped: / { skipped = 1; reason = substr($0, 10) }
  /^<end of output>/ { if (skipped) print "  " name ": " (reason != "" ? reason : "(no reason given)") }
  { prev = $0 }
' "$log")
if [ -z "$skipped" ]; then
  echo "No test was skipped."
else
  echo "Skipped tests ($(wc -l <<<"$skipped")), with the reason each gave:"
  echo "$skipped"
fi
