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
# The tests' rules hold the benchmark targets; a configure that fails there is reported.
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DVEXLOR_WERROR=OFF > /dev/null
cmake --build "$BUILD" -j"$(nproc)" --target lz_peer_bench vok voksfx > /dev/null
bash "$ROOT/bench/peers/make_corpus.sh" "$CORPUS" > /dev/null

echo "CPU: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) cores"
echo "Load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
"$BUILD/lz_peer_bench" "$@" "$CORPUS"/*

# Extraction to files: vok x and the Linux stub's silent run against zstd -d and gzip -d
# writing the same files. The archive is LZ at the default level with its filters (--lz: the
# automatic choice would give text files PPM, which is measured on its own below).
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
RUNS=5
best() {  # best wall time of RUNS runs of "$@", in seconds
  local Best=999999
  for _ in $(seq "$RUNS"); do
    local A B
    A=$(date +%s.%N); "$@" > /dev/null 2>&1; B=$(date +%s.%N)
    Best=$(echo "if ($B - $A < $Best) $B - $A else $Best" | bc -l)
  done
  echo "$Best"
}
"$BUILD/vok" a -m3 --lz -q "$WORK/c.vok" -C "$CORPUS" .
"$BUILD/vok" a -m3 --lz --no-filters -q "$WORK/plain.vok" -C "$CORPUS" .
"$BUILD/vok" a -m3 -q "$WORK/auto.vok" -C "$CORPUS" .
cp "$BUILD/voksfx" "$WORK/stub" && strip "$WORK/stub"
"$BUILD/vok" sfx -m3 --lz -q -o "$WORK/c.sfx" --stub "$WORK/stub" -C "$CORPUS" .
tar -C "$CORPUS" -cf "$WORK/c.tar" .
zstd -q -19 -T1 -c "$WORK/c.tar" > "$WORK/c.tar.zst"
gzip -9 -c "$WORK/c.tar" > "$WORK/c.tar.gz"
mkdir -p "$WORK/x" "$WORK/s"
Vok=$(best "$BUILD/vok" x -y -q "$WORK/c.vok" "$WORK/x")
Plain=$(best "$BUILD/vok" x -y -q "$WORK/plain.vok" "$WORK/x")
Stub=$(best sh -c "rm -rf '$WORK/s' && mkdir '$WORK/s' && cd '$WORK/s' && '$WORK/c.sfx' /s")
Zstd=$(best sh -c "zstd -q -d -c '$WORK/c.tar.zst' | tar -xf - -C '$WORK/x'")
Gzip=$(best sh -c "gzip -d -c '$WORK/c.tar.gz' | tar -xf - -C '$WORK/x'")
printf '\nExtraction to files (best of %d): vok x %.3f s (filters off %.3f s), stub /s %.3f s,\n' \
  "$RUNS" "$Vok" "$Plain" "$Stub"
printf '  zstd -d | tar %.3f s, gzip -d | tar %.3f s\n' "$Zstd" "$Gzip"
printf '  vok x speed / zstd -d:      %.3f  [>= 1.0]\n' "$(echo "$Zstd / $Vok" | bc -l)"
printf '  vok x speed / gzip -d:      %.3f  [>= 3.0]\n' "$(echo "$Gzip / $Vok" | bc -l)"
printf '  stub /s speed / zstd -d:    %.3f  [>= 1.0]\n' "$(echo "$Zstd / $Stub" | bc -l)"
printf '  stub /s speed / gzip -d:    %.3f  [>= 3.0]\n' "$(echo "$Gzip / $Stub" | bc -l)"
printf '  archive sizes: LZ %d, LZ without filters %d, automatic choice %d bytes;\n' \
  "$(stat -c %s "$WORK/c.vok")" "$(stat -c %s "$WORK/plain.vok")" "$(stat -c %s "$WORK/auto.vok")"
RUNS=1
printf '  vok x of the automatic choice (PPM where it pays), one run: %.3f s\n' \
  "$(best "$BUILD/vok" x -y -q "$WORK/auto.vok" "$WORK/x")"
