#!/usr/bin/env bash
# Installs everything the builds and tests need on a fresh Debian 12 machine. Idempotent:
# it installs only what is missing.
set -euo pipefail

PACKAGES=(
  cmake make g++ clang libclang-rt-14-dev lld googletest libbenchmark-dev
  gcc-multilib g++-multilib
  g++-mingw-w64-i686 mingw-w64-i686-dev mingw-w64-tools binutils-mingw-w64-i686
  wine wine32:i386 wine64 fonts-wine
  xvfb xauth x11-apps imagemagick xdotool
  python3 gzip xz-utils zstd tmux attr
  python3-ppmd
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
  fi
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
