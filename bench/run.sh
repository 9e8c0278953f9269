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

for Tool in gzip xz zstd; do
  command -v "$Tool" > /dev/null || { echo "bench: $Tool is missing (apt-get install $Tool)" >&2; exit 1; }
done
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DVEXLOR_WERROR=OFF > /dev/null
cmake --build "$BUILD" -j"$(nproc)" --target lz_peer_bench vok > /dev/null
bash "$ROOT/bench/peers/make_corpus.sh" "$CORPUS" > /dev/null

echo "CPU: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) cores"
"$BUILD/lz_peer_bench" "$@" "$CORPUS"/*

# Extraction to files: vok x against zstd -d and gzip -d writing the same files.
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
best() {  # best wall time of three runs of "$@", in seconds
  local Best=999999
  for _ in 1 2 3; do
    local A B
    A=$(date +%s.%N); "$@" > /dev/null 2>&1; B=$(date +%s.%N)
    Best=$(echo "if ($B - $A < $Best) $B - $A else $Best" | bc -l)
  done
  echo "$Best"
}
"$BUILD/vok" a -m3 -q "$WORK/c.vok" -C "$CORPUS" .
tar -C "$CORPUS" -cf "$WORK/c.tar" .
zstd -q -19 -T1 -c "$WORK/c.tar" > "$WORK/c.tar.zst"
gzip -9 -c "$WORK/c.tar" > "$WORK/c.tar.gz"
mkdir -p "$WORK/x"
Vok=$(best "$BUILD/vok" x -y -q "$WORK/c.vok" "$WORK/x")
Zstd=$(cd "$WORK/x" && best sh -c "zstd -q -d -c '$WORK/c.tar.zst' | tar -xf - -C '$WORK/x'")
Gzip=$(cd "$WORK/x" && best sh -c "gzip -d -c '$WORK/c.tar.gz' | tar -xf - -C '$WORK/x'")
printf '\nExtraction to files (best of 3): vok x %.3f s, zstd -d | tar %.3f s, gzip -d | tar %.3f s\n' "$Vok" "$Zstd" "$Gzip"
printf '  vok x speed / zstd -d:  %.3f  [>= 1.0]\n' "$(echo "$Zstd / $Vok" | bc -l)"
printf '  vok x speed / gzip -d:  %.3f  [>= 3.0]\n' "$(echo "$Gzip / $Vok" | bc -l)"
