#!/usr/bin/env bash
# Extraction to files: `vok x` and the Linux stub's silent run (/s) against `zstd -d | tar -x`
# and `gzip -d | tar -x` writing the same files. bench/run.sh runs it after the in-memory
# figures; it also runs alone on a built tree:
#
#   bench/extract_bench.sh BUILD CORPUS [RUNS]
#
# What keeps the comparison fair:
# - every run of every side writes into a new, empty folder made before its timer starts; the
#   previous output is removed outside the timed span (replacing existing files costs some
#   file systems far more than creating new ones, and tar removes before it writes);
# - every side is started through one `sh -c` (the peers need it for their pipe, the stub for
#   its working folder), and the clock is the shell's own, so no process start is timed for
#   one side only;
# - the sides take turns inside each round, starting with a different side each round, so a
#   change of load hits all of them alike; the first round also warms the caches, and the
#   best round of each side counts;
# - the files each side wrote are compared with the corpus once.
set -euo pipefail
BUILD=$1
CORPUS=$2
RUNS=${3:-5}
for Tool in zstd gzip tar bc; do
  command -v "$Tool" > /dev/null || { echo "extract_bench: $Tool is missing" >&2; exit 1; }
done

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
# The archive is LZ at the default level with its filters (--lz: the automatic choice would
# give text files PPM, which is measured on its own below).
"$BUILD/vok" a -m3 --lz -q "$WORK/c.vok" -C "$CORPUS" .
"$BUILD/vok" a -m3 --lz --no-filters -q "$WORK/plain.vok" -C "$CORPUS" .
"$BUILD/vok" a -m3 -q "$WORK/auto.vok" -C "$CORPUS" .
cp "$BUILD/voksfx" "$WORK/stub" && strip "$WORK/stub"
"$BUILD/vok" sfx -m3 --lz -q -o "$WORK/c.sfx" --stub "$WORK/stub" -C "$CORPUS" .
tar -C "$CORPUS" -cf "$WORK/c.tar" .
zstd -q -19 -T1 -c "$WORK/c.tar" > "$WORK/c.tar.zst"
gzip -9 -c "$WORK/c.tar" > "$WORK/c.tar.gz"

# Each side is a shell command that writes into "$1".
NAMES=(vok plain stub zstd gzip)
COMMANDS=(
  "'$BUILD/vok' x -y -q '$WORK/c.vok' \"\$1\""
  "'$BUILD/vok' x -y -q '$WORK/plain.vok' \"\$1\""
  "cd \"\$1\" && '$WORK/c.sfx' /s"
  "zstd -q -d -c '$WORK/c.tar.zst' | tar -xf - -C \"\$1\""
  "gzip -d -c '$WORK/c.tar.gz' | tar -xf - -C \"\$1\""
)
declare -A BEST

# Seconds one run of side $1 takes, into a fresh folder.
time_side() {
  local Out="$WORK/out-$1"
  rm -rf "$Out" && mkdir "$Out"
  local A=$EPOCHREALTIME
  sh -c "${COMMANDS[$1]}" sh "$Out" > /dev/null 2>&1 || true
  local B=$EPOCHREALTIME
  echo "$B - $A" | bc -l
}

for ((Round = 0; Round < RUNS; Round++)); do
  for ((K = 0; K < ${#NAMES[@]}; K++)); do
    Side=$(((Round + K) % ${#NAMES[@]}))
    T=$(time_side "$Side")
    Old=${BEST[$Side]:-999999}
    BEST[$Side]=$(echo "if ($T < $Old) $T else $Old" | bc -l)
  done
done
for ((Side = 0; Side < ${#NAMES[@]}; Side++)); do
  diff -r -q "$CORPUS" "$WORK/out-$Side" > /dev/null ||
    echo "extract_bench: ${NAMES[$Side]} did not write the corpus's files" >&2
done

Vok=${BEST[0]} Plain=${BEST[1]} Stub=${BEST[2]} Zstd=${BEST[3]} Gzip=${BEST[4]}
printf '\nExtraction to files (best of %d, each run into a new folder): vok x %.4f s (filters off %.4f s),\n' \
  "$RUNS" "$Vok" "$Plain"
printf '  stub /s %.4f s, zstd -d | tar %.4f s, gzip -d | tar %.4f s\n' "$Stub" "$Zstd" "$Gzip"
printf '  vok x speed / zstd -d:      %.3f  [>= 1.0]\n' "$(echo "$Zstd / $Vok" | bc -l)"
printf '  vok x speed / gzip -d:      %.3f  [>= 3.0]\n' "$(echo "$Gzip / $Vok" | bc -l)"
printf '  stub /s speed / zstd -d:    %.3f  [>= 1.0]\n' "$(echo "$Zstd / $Stub" | bc -l)"
printf '  stub /s speed / gzip -d:    %.3f  [>= 3.0]\n' "$(echo "$Gzip / $Stub" | bc -l)"
printf '  archive sizes: LZ %d, LZ without filters %d, automatic choice %d bytes;\n' \
  "$(stat -c %s "$WORK/c.vok")" "$(stat -c %s "$WORK/plain.vok")" "$(stat -c %s "$WORK/auto.vok")"
COMMANDS[0]="'$BUILD/vok' x -y -q '$WORK/auto.vok' \"\$1\""
printf '  vok x of the automatic choice (PPM where it pays), one run: %.4f s\n' "$(time_side 0)"
