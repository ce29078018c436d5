#!/usr/bin/env bash
# Installs wine with its 32-bit part (adding Debian's i386 architecture),
# so that the Windows client test can run the 32-bit DLL.
# Usage: scripts/setup-wine.sh [--check]   (--check: only says, by the exit
# status, whether wine is already set up)
set -euo pipefail
if command -v wine >/dev/null 2>&1 && dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q "install ok installed"; then
  exit 0
fi
[ "${1:-}" = --check ] && exit 1
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends wine wine32:i386
