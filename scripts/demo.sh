#!/usr/bin/env bash
# The main job, end to end: builds the stubs and the archiver (presets win32 and native), makes
# a sample self-extractor for each system with `vok sfx`, and runs the Linux one silently in an
# empty temporary folder, showing what it extracted.
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS=$(nproc)
bash scripts/setup.sh
# The build folders of the presets live under BUILD_ROOT (default: build, as the presets say).
BUILD_ROOT=${BUILD_ROOT:-build}

echo "=== building the Windows stub (preset win32), the Linux stub and vok (preset native)"
LOG=$(mktemp "${TMPDIR:-/tmp}/vexlor-demo-build.XXXXXX")
build() { # build PRESET TARGETS...: quiet unless it fails
  local preset=$1
  shift
  if ! { cmake --preset "$preset" -B "$BUILD_ROOT/$preset" &&
    cmake --build "$BUILD_ROOT/$preset" -j "$JOBS" --target "$@"; } >"$LOG" 2>&1; then
    tail -40 "$LOG"
    echo "demo: building $preset failed (full log: $LOG)"
    exit 1
  fi
}
build win32 voksfx
build native voksfx vok
rm -f "$LOG"
VOK=$PWD/$BUILD_ROOT/native/vok
WIN32_STUB=$PWD/$BUILD_ROOT/win32/voksfx.exe
LINUX_STUB=$PWD/$BUILD_ROOT/native/voksfx
echo "stub sizes: voksfx.exe $(stat -c %s "$WIN32_STUB") bytes, voksfx $(stat -c %s "$LINUX_STUB") bytes"

DEMO=$(mktemp -d "${TMPDIR:-/tmp}/vexlor-demo.XXXXXX")
trap 'rm -rf "$DEMO"' EXIT

echo "=== a sample tree"
mkdir -p "$DEMO/sample/docs/guides" "$DEMO/sample/empty folder"
printf 'Vexlor demo\n\nThis tree was packed by vok sfx and unpacked by voksfx.\n' \
  >"$DEMO/sample/readme.txt"
printf 'Step 1: run the program.\nStep 2: there is no step 2.\n' >"$DEMO/sample/docs/guides/start.txt"
seq 1 20000 >"$DEMO/sample/docs/numbers.txt"
head -c 300000 /dev/urandom >"$DEMO/sample/random.bin"
(cd "$DEMO/sample" && find . -mindepth 1 | sort | sed 's|^\./|  |')

echo "=== vok sfx: setup.exe (Windows) and setup (Linux)"
(cd "$DEMO/sample" && "$VOK" sfx -o "$DEMO/setup.exe" --stub "$WIN32_STUB" readme.txt docs random.bin "empty folder")
(cd "$DEMO/sample" && "$VOK" sfx -o "$DEMO/setup" --stub "$LINUX_STUB" readme.txt docs random.bin "empty folder")
ls -l "$DEMO/setup.exe" "$DEMO/setup" | awk '{print "  " $5 " bytes  " $NF}'

echo "=== running the Linux one silently: setup /s in an empty folder"
mkdir "$DEMO/installed"
set +e
(cd "$DEMO/installed" && "$DEMO/setup" /s </dev/null)
RC=$?
set -e
echo "exit code: $RC"
echo "extracted:"
(cd "$DEMO/installed" && find . -mindepth 1 | sort | while IFS= read -r p; do
  if [ -d "$p" ]; then echo "  ${p#./}/"; else echo "  ${p#./}  ($(stat -c %s "$p") bytes)"; fi
done)
if diff -r "$DEMO/sample" "$DEMO/installed" >/dev/null; then
  echo "the extracted tree is identical to the sample"
else
  echo "the extracted tree differs from the sample"
  exit 1
fi
exit "$RC"
