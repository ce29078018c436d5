#!/bin/sh
# Runs the batch report's browser tests for CTest.
#   run.sh setup             installs playwright-core here with npm (when the
#                            installed one is not the locked version)
#   run.sh test FILE ARGS... runs one test file with node
# Exits with 77, which CTest counts as skipped, when node or npm is missing;
# the test files do the same when there is no Chromium.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
need() {
  if ! command -v "$1" >/dev/null 2>&1; then
    echo "skipped: $1 is not installed (Debian packages: chromium nodejs npm)" >&2
    exit 77
  fi
}
need node
case "${1:-}" in
  setup)
    need npm
    cd "$here"
    want=$(node -p "require('./package-lock.json').packages['node_modules/playwright-core'].version")
    have=$(node -p "try { require('./node_modules/playwright-core/package.json').version } catch (e) { '' }")
    if [ "$want" = "$have" ]; then
      echo "playwright-core $have is installed"
      exit 0
    fi
    # Only the driver: Playwright's own browser downloads stay off, the
    # tests use the Chromium on this machine.
    PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error
    ;;
  test)
    shift
    file=$1
    shift
    exec node "$here/$file" "$@"
    ;;
  *)
    echo "usage: run.sh setup | run.sh test FILE ARGS..." >&2
    exit 2
    ;;
esac
