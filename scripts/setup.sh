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

# shellcheck source=scripts/ensure_packages.sh
source "$(dirname "$0")/ensure_packages.sh"
ensure_packages "${PACKAGES[@]}"
