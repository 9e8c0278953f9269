#!/usr/bin/env bash
# Builds the fuzz preset (clang, libFuzzer, ASan and UBSan) and runs the fuzz targets.
#
#   scripts/fuzz.sh TARGET SECONDS [libFuzzer options]  one target for SECONDS
#   scripts/fuzz.sh --smoke SECONDS                     every target for SECONDS, 8 at a time
#   scripts/fuzz.sh --merge TARGET                      keeps the inputs of the run's corpus that
#                                                       reach new edges in fuzz/corpus/TARGET
#   scripts/fuzz.sh --make-seeds                        writes the seed writer's seeds into
#                                                       fuzz/corpus (other inputs there stay)
#   scripts/fuzz.sh --list                              the targets
#
# New inputs go to the run's corpus (build folder), never into fuzz/corpus; a crash, leak or
# timeout is saved under fuzz/findings/TARGET/ with its log beside it, and the run fails.
# VEXLOR_FUZZ_BUILD names another build folder (default build/fuzz); VEXLOR_FUZZ_NO_BUILD=1
# runs what is built there; VEXLOR_FUZZ_JOBS sets how many smoke targets run at a time.
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=${VEXLOR_FUZZ_BUILD:-$ROOT/build/fuzz}
case $BUILD in /*) ;; *) BUILD=$ROOT/$BUILD ;; esac

# The targets, as fuzz/targets.cmake lists them.
TARGETS=$(sed -n '/^set(VEXLOR_FUZZ_TARGETS/,/)/p' fuzz/targets.cmake |
  sed -e 's/set(VEXLOR_FUZZ_TARGETS//' -e 's/)//' | tr -s ' ' '\n' | grep -v '^$')

usage() {
  sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
}

build() {
  [ "${VEXLOR_FUZZ_NO_BUILD:-0}" = 1 ] && return 0
  cmake --preset fuzz -B "$BUILD" >/dev/null &&
    cmake --build "$BUILD" -j "$(nproc)" --target "$@" >"$BUILD/fuzz-build.log" 2>&1 ||
    { tail -30 "$BUILD/fuzz-build.log"; echo "fuzz.sh: the build failed"; exit 1; }
}

dict_of() {
  case $1 in
  archive_reader | header_crypto) echo "$ROOT/fuzz/dict/archive.dict" ;;
  filter_records | filter_vm) echo "$ROOT/fuzz/dict/filter.dict" ;;
  esac
}

# run TARGET SECONDS [options]: prints "TARGET: N runs, cov C, ft F" and returns libFuzzer's status.
run() {
  local t=$1 secs=$2
  shift 2
  local work=$BUILD/fuzz-work/$t corpus=$BUILD/fuzz-corpus/$t findings=$ROOT/fuzz/findings/$t
  # The archive targets' scratch files go to tmpfs when it is available: no disk writes for
  # every input.
  [ -w /dev/shm ] && work=/dev/shm/vexlor-fuzz-$(echo "$BUILD" | cksum | cut -d' ' -f1)/$t
  local log=$BUILD/fuzz-logs/$t.log
  mkdir -p "$work" "$corpus" "$findings" "$(dirname "$log")"
  # Scratch files of earlier runs that ended in a crash.
  rm -f "$work"/fuzz-*.tmp
  local opts=(-max_total_time="$secs" -timeout=30 -rss_limit_mb=4096 -print_final_stats=1
    -artifact_prefix="$findings/")
  local d
  d=$(dict_of "$t")
  [ -n "$d" ] && opts+=(-dict="$d")
  # The archive targets read through files: their scratch file goes to the work folder.
  (cd "$work" && "$BUILD/fuzz_$t" "${opts[@]}" "$@" "$corpus" "$ROOT/fuzz/corpus/$t") >"$log" 2>&1
  local rc=$?
  local runs cov ft
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  # -fork mode reports "#RUNS: cov: ..." lines instead.
  [ -z "$runs" ] && runs=$(sed -n 's/^#\([0-9]*\): cov:.*/\1/p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  echo "$t: ${runs:-0} runs, cov ${cov:-?}, ft ${ft:-?}$( ((rc)) && echo ", FAILED (log: $log)")"
  if ((rc)); then
    local newest
    newest=$(ls -t "$findings" 2>/dev/null | grep -v '\.log$' | head -1)
    [ -n "$newest" ] && cp "$log" "$findings/$newest.log"
    grep -m1 -E 'ERROR|fuzz: ' "$log"
  fi
  return $rc
}

case ${1:-} in
--list)
  echo "$TARGETS"
  ;;
--smoke)
  [ $# -eq 2 ] || usage
  build fuzz_all
  mkdir -p "$BUILD/fuzz-logs"
  # A few targets at a time (no more than there are processors, so each gets its SECONDS of
  # CPU); the next one starts as soon as one ends.
  slots=${VEXLOR_FUZZ_JOBS:-8}
  ((slots > $(nproc))) && slots=$(nproc)
  failed=0
  running=0
  for t in $TARGETS; do
    if ((running >= slots)); then
      wait -n || failed=1
      running=$((running - 1))
    fi
    run "$t" "$2" >"$BUILD/fuzz-logs/$t.summary" 2>&1 &
    running=$((running + 1))
  done
  while ((running > 0)); do
    wait -n || failed=1
    running=$((running - 1))
  done
  for t in $TARGETS; do cat "$BUILD/fuzz-logs/$t.summary"; done
  ((failed)) && { echo "fuzz.sh: smoke run found something"; exit 1; }
  echo "fuzz.sh: smoke run clean"
  ;;
--merge)
  [ $# -eq 2 ] || usage
  build "fuzz_$2"
  mkdir -p "$BUILD/fuzz-work/$2"
  # New edges only, not new hit counts or compared values: that keeps a few inputs, not
  # hundreds, and the committed corpora small.
  (cd "$BUILD/fuzz-work/$2" && "$BUILD/fuzz_$2" -merge=1 -use_counters=0 -use_value_profile=0 \
    -rss_limit_mb=4096 "$ROOT/fuzz/corpus/$2" "$BUILD/fuzz-corpus/$2") 2>&1 | tail -2
  ;;
--make-seeds)
  build fuzz_make_seeds
  rm -rf "$BUILD/seeds"
  "$BUILD/fuzz_make_seeds" "$BUILD/seeds" || exit 1
  for t in $TARGETS; do
    [ -d "$BUILD/seeds/$t" ] || continue
    mkdir -p "fuzz/corpus/$t"
    cp "$BUILD/seeds/$t"/* "fuzz/corpus/$t/"
  done
  ;;
-* | "")
  usage
  ;;
*)
  [ $# -ge 2 ] || usage
  echo "$TARGETS" | grep -qx "$1" || { echo "fuzz.sh: no target $1"; exit 2; }
  build "fuzz_$1"
  run "$@"
  ;;
esac
