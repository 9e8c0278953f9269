#!/bin/sh
# CTest's emulator for the Windows build: runs one program under Wine in the test prefix.
: "${WINEPREFIX:=${TMPDIR:-/tmp}/wine-ctest-$(id -u)}"; export WINEPREFIX
export WINEARCH="${WINEARCH:-win32}" WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree=d;mshtml=d;winemenubuilder.exe=d}"
exec wine "$@"
