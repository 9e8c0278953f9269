#!/usr/bin/env bash
# The LZ benchmark against gzip, xz, zstd and libdeflate: builds the optimised tree, makes the
# corpus (bench/peers/make_corpus.sh) and prints sizes, speeds and ratios measured in one run.
# Not part of the test run.
#
#   bench/run.sh [--levels 1,3,5] [--runs N]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BENCH_BUILD:-$ROOT/build/bench}
CORPUS=${BENCH_CORPUS:-$ROOT/build/bench-corpus}

# The build, the peers (their tools and, for in-memory decoding, their libraries) and what the
# corpus is made from.
bash "$ROOT/scripts/setup.sh"
# shellcheck source=scripts/ensure_packages.sh
source "$ROOT/scripts/ensure_packages.sh"
ensure_packages gzip xz-utils zstd libdeflate0 libzstd1 tar bc \
  espeak-ng shared-mime-info imagemagick sqlite3 base-files
# The tests' rules hold the benchmark targets; a configure that fails there is reported.
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DVEXLOR_WERROR=OFF > /dev/null
cmake --build "$BUILD" -j"$(nproc)" --target lz_peer_bench vok voksfx > /dev/null
bash "$ROOT/bench/peers/make_corpus.sh" "$CORPUS" > /dev/null

echo "CPU: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) cores"
echo "Load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
"$BUILD/lz_peer_bench" "$@" "$CORPUS"/*

# Extraction to files, with the --runs given (at least 5 rounds): bench/extract_bench.sh.
RUNS=5
for ((I = 1; I < $#; I++)); do
  if [ "${!I}" = --runs ]; then
    J=$((I + 1))
    if [ "${!J}" -gt "$RUNS" ]; then RUNS=${!J}; fi
  fi
done
bash "$ROOT/bench/extract_bench.sh" "$BUILD" "$CORPUS" "$RUNS"

# The archiver's own best level: each file gets LZ or PPM, whichever packs it smaller, as
# `vok a` does by default. The harness above measures the LZ coder alone.
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
GZIP_TOTAL=0
for F in "$CORPUS"/*; do GZIP_TOTAL=$((GZIP_TOTAL + $(gzip -9 -c "$F" | wc -c))); done
echo
echo "vok a -m5 with the per-file method choice, total size against gzip -9 ($GZIP_TOTAL bytes):"
for FILTERS in --no-filters ""; do
  "$BUILD/vok" a -m5 $FILTERS -q "$WORK/best.vok" -C "$CORPUS" .
  SIZE=$(stat -c %s "$WORK/best.vok")
  printf '  %-14s %10d bytes  %.3f\n' "${FILTERS:-with filters}" "$SIZE" \
    "$(echo "$SIZE / $GZIP_TOTAL" | bc -l)"
done
