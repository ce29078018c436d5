#!/usr/bin/env bash
# Platform checks: the 32-bit Linux build with its full test suite and the
# same output digest as the 64-bit build, and the 32-bit Windows DLL with
# exactly the ten exports, driven by a small Windows client under wine.
# Usage: scripts/check-platforms.sh BUILD64_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
build64=${1:-build/release}
jobs=$(nproc 2>/dev/null || echo 2)

echo "== 32-bit Linux build (-m32)"
cmake -S . -B build/m32 -DCMAKE_TOOLCHAIN_FILE=cmake/linux-i686.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZEFSEG_WERROR=ON -DZEFSEG_BUILD_BENCH=OFF -DZEFSEG_BUILD_TOOLS=OFF >/dev/null
cmake --build build/m32 -j "$jobs"
ctest --test-dir build/m32 --output-on-failure -j "$jobs" -LE 'tools|python|browser|memcheck'

echo "== output digest, 32-bit against 64-bit"
d32=$(build/m32/tests/zs_output_digest)
d64=$("$build64"/tests/zs_output_digest)
echo "32-bit $d32, 64-bit $d64"
if [ "$d32" != "$d64" ]; then
  build/m32/tests/zs_output_digest -v
  "$build64"/tests/zs_output_digest -v
  echo "the 32-bit and 64-bit builds give different results" >&2
  exit 1
fi

echo "== 32-bit Windows DLL (mingw-w64)"
cmake -S . -B build/win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release \
  -DZEFSEG_WERROR=ON -DZEFSEG_BUILD_TESTS=OFF -DZEFSEG_BUILD_BENCH=OFF -DZEFSEG_BUILD_TOOLS=OFF >/dev/null
cmake --build build/win32 -j "$jobs" --target zefseg32
names=$(i686-w64-mingw32-objdump -p build/win32/zefseg32.dll |
  sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | awk '/\]/ && NR > 1 {print $NF}' | sort | tr '\n' ' ')
expected="AdjustSkew AutoDetect AutoDetectSkewAngle AutoEraseLine AutoLayout AutoLineInfo CheckAutoText GetTextLineBlock GetTextLineCount GetTextLineInfo "
echo "exports: $names"
if [ "$names" != "$expected" ]; then
  echo "zefseg32.dll must export exactly the ten entry points" >&2
  exit 1
fi
# The client twice: with the usual default calling convention, and with
# stdcall as the default (-mrtd), as some Windows applications are built.
for variant in cdecl stdcall; do
  flags=""
  # (-mrtd also makes the linker match the Windows calls by their plain names.)
  [ $variant = stdcall ] && flags="-mrtd -Wl,--enable-stdcall-fixup"
  i686-w64-mingw32-gcc-win32 -std=c11 -Wall -Wextra -Werror -O2 -msse2 -mfpmath=sse $flags -Iinclude \
    -DZEFSEG_STATIC tests/windows/dll_client.c -o build/win32/dll_client_$variant.exe
done
if command -v wine >/dev/null 2>&1; then
  for variant in cdecl stdcall; do
    echo "client built with the $variant default:"
    (cd build/win32 && WINEDEBUG=-all WINEPREFIX="$PWD/wineprefix" wine dll_client_$variant.exe zefseg32.dll)
  done
else
  echo "wine not installed: the Windows clients were built but not run"
fi
