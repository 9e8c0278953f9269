#!/usr/bin/env bash
# vok's choice between LZ and PPM, file by file over the benchmark corpus: the archive size
# with --lz, with --ppm and with the automatic choice, the automatic size as a ratio to the
# better of the two (the goal: at most 1.01 for every file), and the time to compress and to
# test (decode) each. Not part of the test run.
#
#   bench/method_choice.sh [VOK] [CORPUS] [-- EXTRA VOK OPTIONS]
#
# VOK defaults to build/bench/vok, CORPUS to build/bench-corpus (bench/peers/make_corpus.sh).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
VOK=$ROOT/build/bench/vok
CORPUS=$ROOT/build/bench-corpus
[ $# -gt 0 ] && [ "$1" != -- ] && { VOK=$1; shift; }
[ $# -gt 0 ] && [ "$1" != -- ] && { CORPUS=$1; shift; }
[ "${1:-}" = -- ] && shift
[ -x "$VOK" ] || { echo "method_choice: no vok at $VOK" >&2; exit 1; }
[ -d "$CORPUS" ] || bash "$ROOT/bench/peers/make_corpus.sh" "$CORPUS" > /dev/null

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
now() { date +%s.%N; }
# run NAME OPTIONS...: archives the file in $F; sets SIZE, PACK (seconds) and TEST (seconds).
run() {
  local out=$WORK/$1.vok a b c
  shift
  rm -f "$out"
  a=$(now); "$VOK" a -q "$@" "$out" -C "$CORPUS" "$F"; b=$(now)
  "$VOK" t -q "$out"; c=$(now)
  SIZE=$(stat -c %s "$out")
  PACK=$(echo "$b - $a" | bc -l)
  TEST=$(echo "$c - $b" | bc -l)
}

printf '%-16s %10s %10s %10s %8s %6s  %s\n' file lz ppm auto auto/best chosen \
  'pack s lz/ppm/auto, test s lz/ppm/auto'
worst=0
for Path in "$CORPUS"/*; do
  F=$(basename "$Path")
  run lz --lz "$@"; L=$SIZE LP=$PACK LT=$TEST
  run ppm --ppm "$@"; P=$SIZE PP=$PACK PT=$TEST
  run auto "$@"; A=$SIZE AP=$PACK AT=$TEST
  best=$((L < P ? L : P))
  ratio=$(echo "$A / $best" | bc -l)
  chosen=lz
  [ "$A" -eq "$P" ] && [ "$P" -ne "$L" ] && chosen=ppm
  [ "$(echo "$ratio > $worst" | bc -l)" = 1 ] && worst=$ratio
  printf '%-16s %10d %10d %10d %8.4f %6s  %.2f/%.2f/%.2f, %.2f/%.2f/%.2f\n' "$F" "$L" "$P" "$A" \
    "$ratio" "$chosen" "$LP" "$PP" "$AP" "$LT" "$PT" "$AT"
done
printf '\nworst auto/best: %.4f  [<= 1.01]\n' "$worst"
