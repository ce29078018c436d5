#!/usr/bin/env bash
# Installs the build into a temporary prefix, moves the installed tree, and
# builds a C program against it four ways: pkg-config shared and --static,
# find_package with zefseg32::zefseg32 and zefseg32::zefseg32_static.  Each
# program must run and find the page's text.  Also checks the man page.
# Usage: check_install.sh BUILD_DIR C_COMPILER with-tool|without-tool
set -euo pipefail
build=$1
cc=$2
tool=${3:-with-tool}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/zefseg-install-XXXXXX")
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/staged" >/dev/null
# Moved after the install: nothing may point back at the prefix given.
mv "$work/staged" "$work/prefix"
prefix=$work/prefix

pc=$(find "$prefix" -name zefseg32.pc)
[ -n "$pc" ] || { echo "no zefseg32.pc installed" >&2; exit 1; }
if grep -q "$work/staged\|/usr/local" "$pc"; then
  echo "zefseg32.pc names a fixed prefix:" >&2; cat "$pc" >&2; exit 1
fi
export PKG_CONFIG_PATH=$(dirname "$pc")
incdir=$(pkg-config --variable=includedir zefseg32)
[ -f "$incdir/zefseg32.h" ] || { echo "pkg-config's includedir $incdir has no zefseg32.h" >&2; exit 1; }
libdir=$(pkg-config --variable=libdir zefseg32)

echo "== pkg-config, shared"
# shellcheck disable=SC2046
"$cc" -std=c99 -Wall -Werror "$here/client/client.c" -o "$work/pc_shared" \
  $(pkg-config --cflags --libs zefseg32)
LD_LIBRARY_PATH=$libdir "$work/pc_shared"

echo "== pkg-config --static"
# shellcheck disable=SC2046
"$cc" -std=c99 -Wall -Werror -static "$here/client/client.c" -o "$work/pc_static" \
  $(pkg-config --static --cflags --libs zefseg32)
"$work/pc_static"

echo "== find_package"
cmake -S "$here/client" -B "$work/client" -DCMAKE_C_COMPILER="$cc" \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/client" >/dev/null
LD_LIBRARY_PATH=$libdir "$work/client/client_shared"
"$work/client/client_static"
if ldd "$work/client/client_static" | grep -q zefseg32; then
  echo "client_static loads the shared library" >&2; exit 1
fi

if [ "$tool" = with-tool ]; then
  echo "== man page"
  man=$prefix/share/man/man1/zefseg.1
  [ -f "$man" ] || { echo "no $man installed" >&2; exit 1; }
  grep -q '^\.TH ZEFSEG 1' "$man" || { echo "$man is not a man page" >&2; exit 1; }
  if command -v man >/dev/null 2>&1; then
    text=$(MANWIDTH=100 man -l "$man" 2>/dev/null)
    for sub in layout lines skew deskew erase-lines check-text binarize report; do
      grep -q "Usage: zefseg $sub" <<<"$text" || { echo "$man lacks zefseg $sub" >&2; exit 1; }
    done
  fi
fi
echo "install and link: all programs ran"
