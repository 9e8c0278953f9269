#!/usr/bin/env bash
# The test command: installs what is missing, builds native, asan, asan32 and win32, runs every
# test suite (native, under sanitizers, and the Windows build under Wine and Xvfb) and a short
# run of every fuzz target.
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
JOBS=$(nproc)

bash scripts/setup.sh || { echo "test.sh: setup failed"; exit 1; }

failed=()
STARTED=$(mktemp)
trap 'rm -f "$STARTED"' EXIT
step() {
  local name=$1; shift
  echo "=== $name"
  if ! "$@"; then failed+=("$name"); fi
}

build() {
  cmake --preset "$1" >/dev/null && cmake --build --preset "$1" -j "$JOBS"
}

step "layer check" python3 scripts/check_layers.py

# The Windows products first: the native vok embeds the Windows stub it finds there.
step "build win32" build win32
step "build native" build native
step "build asan" build asan
step "build asan32" build asan32

step "test native" ctest --preset native -j "$JOBS"
step "test asan" ctest --preset asan -j "$JOBS"
step "test asan32" ctest --preset asan32 -j "$JOBS"
# Every fuzz target for 30 s (8 at a time); a crash, leak or failed check fails the step.
step "fuzz smoke" scripts/fuzz.sh --smoke 30

run_wine_tests() {
  (
    source scripts/wine-env.sh
    wine_init || { echo "wine_init failed"; exit 1; }
    # A display of our own: Xvfb picks a free number and writes it to the pipe.
    exec 9< <(Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp 2>/dev/null)
    XPID=$!
    read -r -t 30 DISPLAY_NUMBER <&9 || { echo "Xvfb did not start"; exit 1; }
    export DISPLAY=":$DISPLAY_NUMBER"
    ctest --preset win32 -j "$(( JOBS < 8 ? JOBS : 8 ))"
    rc=$?
    wine_done
    kill "$XPID" 2>/dev/null
    rm -rf "$WT"
    exit $rc
  )
}
step "test win32 (Wine)" run_wine_tests

# The failed tests' names and the end of their output come last, where a short log shows them.
show_failed_tests() {
  local dir list name
  for dir in build/native build/asan build/asan32 build/win32; do
    list=$dir/Testing/Temporary/LastTestsFailed.log
    [ -s "$list" ] && [ "$list" -nt "$STARTED" ] || continue
    while IFS=: read -r _ name; do
      echo "--- $dir: $name"
      python3 scripts/test_output.py "$dir/Testing/Temporary/LastTest.log" "$name"
    done <"$list"
  done
}

if ((${#failed[@]})); then
  show_failed_tests
  echo "test.sh: FAILED: ${failed[*]}"
  exit 1
fi
echo "test.sh: all suites passed"
