#!/usr/bin/env bash
# End-to-end runs of multi-volume archives: vok sfx -v and vok a -v write the volumes; the real
# stub of this build (silently, with the next-volume prompt answered on a pseudo-terminal on
# Linux or in the dialog under Wine by $UI_DRIVER), vok t and vok x read them back. The
# extracted tree, the messages and the exit code are checked.
#
#   volumes_e2e.sh stub SYSTEM STUB VOK   self-extractors spanning volumes
#   volumes_e2e.sh vok  SYSTEM STUB VOK   encrypted and solid volumes, and a sweep of sizes
#
# SYSTEM is linux or win32. For win32 the programs run under $WINE (default: wine) in the prefix
# and on the display of the environment. Exit code 77: skipped (the stub of this build cannot
# carry an archive, or no display).
set -uo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
CASE=$1 SYSTEM=$2 STUB_IN=$(realpath "$3") VOK=$(realpath "$4")
export TZ=UTC
WINE=${WINE:-wine}
PY=${PYTHON:-python3}

source "$HERE/e2e_lib.sh"
e2e_begin e2e-volumes
e2e_stub "$STUB_IN"
STUB_SIZE=$(stat -c %s "$STUB")
# The first volume is the program: setup.part1.exe on Windows, setup.part1.sfx on Linux; the
# others are setup.part2.vok, setup.part3.vok, ...
SUFFIX=.sfx
[ "$SYSTEM" = win32 ] && SUFFIX=.exe

vok() { # vok ARGS...: the archiver of this build, in the current folder
  if [ "$SYSTEM" = linux ]; then "$VOK" "$@"; else "$WINE" "$VOK" "$@"; fi
}

# Each volume holds 64 KiB besides the stub, so the first holds 64 KiB of archive and the others
# a stub's size more. big.bin (random, stored as it is) is larger than two volumes: its data
# spans at least three.
VOLUME=$((STUB_SIZE + 65536))
TREE=$WORK/tree
mkdir -p "$TREE/docs"
printf 'the first entry\n' >"$TREE/a-first.txt"
"$PY" -c 'import random, sys; sys.stdout.buffer.write(random.Random(11).randbytes(int(sys.argv[1])))' \
  $((2 * VOLUME + 5000)) >"$TREE/big.bin"
"$PY" -c '
import random, sys
r = random.Random(5)
words = "volume part split archive entry header data check solid window stream".split()
sys.stdout.write(" ".join(r.choice(words) for _ in range(int(sys.argv[1]))) + "\n")' \
  $((VOLUME / 2)) >"$TREE/docs/words.txt"
printf 'the last entry\n' >"$TREE/z-last.txt"

# make_set NAME OPTIONS...: self-extracting volumes of the tree in $WORK/NAME; prints the first.
make_set() {
  local name=$1 dir=$WORK/$1
  shift
  mkdir -p "$dir"
  (cd "$TREE" && vok sfx -q -o "$(to_windows "$dir/setup$SUFFIX")" --stub "$(to_windows "$STUB")" \
    -v "$VOLUME" "$@" a-first.txt big.bin docs z-last.txt) >/dev/null || return 1
  echo "$dir/setup.part1$SUFFIX"
}

copy_set() { # copy_set FROM TO: a copy of the volumes in $WORK/FROM; prints the first
  rm -rf "${WORK:?}/$2"
  cp -a "$WORK/$1" "$WORK/$2"
  echo "$WORK/$2/setup.part1$SUFFIX"
}

fresh() { # fresh NAME: an empty folder
  rm -rf "${WORK:?}/out-$1"
  mkdir -p "$WORK/out-$1"
  echo "$WORK/out-$1"
}

# run_volume_sfx PROGRAM FOLDER [ACTION PATH]: runs the self-extractor silently in FOLDER. The
# next-volume prompt is answered by ACTION: cancel (the default; on Linux there is no terminal
# at all then), type PATH (Linux: on a pseudo-terminal), browse PATH (Windows). Sets RC,
# PROMPTS and LOG (what the user saw: the messages, and on Windows the names the dialogs showed).
run_volume_sfx() {
  local program=$1 folder=$2 action=${3:-cancel} path=${4:-}
  LOG=$WORK/run.log
  PROMPTS=0
  if [ "$SYSTEM" = linux ]; then
    if [ "$action" = cancel ]; then
      # A session of its own: no controlling terminal, even when the tests run in one.
      (cd "$folder" && setsid -w timeout 120 "$program" /s </dev/null >"$LOG" 2>&1)
      RC=$?
    else
      PROMPTS=$(cd "$folder" && "$PY" "$HERE/volumes_pty.py" "$path" "$LOG" "$program" /s)
      RC=$?
    fi
  else
    local marker=$WORK/stub-ended
    rm -f "$marker"
    (cd "$folder" && timeout 150 "$WINE" "$program" /s </dev/null >"$WORK/stub.out" 2>&1) &
    local stub=$!
    "$WINE" "$UI_DRIVER" "$action" "${path:--}" "$(to_windows "$marker")" 150000 \
      "$(to_windows "$LOG")" >/dev/null 2>&1 &
    local driver=$!
    wait "$stub"
    RC=$?
    touch "$marker"
    wait "$driver"
    PROMPTS=$(grep -c '^volume dialog: ' "$LOG" 2>/dev/null)
  fi
}

expect() { # expect WHAT WANTED_RC WANTED_PROMPTS
  if [ "$RC" != "$2" ]; then
    fail "$1: exit code $RC, expected $2"
    tr -d '\r' <"$LOG" | sed 's/^/    /'
  else
    echo "ok: $1: exit code $RC"
  fi
  [ "$PROMPTS" = "$3" ] || fail "$1: $PROMPTS next-volume prompts, expected $3"
}

# The log is on stderr on Linux, and in the dialog's log control on Windows, which the driver
# reads when the run has logged something and waits for Close.
count_logged() { # count_logged TEXT: how many lines of the run's log are TEXT
  tr -d '\r' <"$LOG" | grep -cxF -- "$1"
}

same_tree() { # same_tree WHAT FOLDER
  "$PY" "$HERE/tree.py" compare "$TREE" "$2" >/dev/null || fail "$1: the extracted tree differs"
}

files_are() { # files_are WHAT FOLDER NAMES...: exactly these files were left
  local what=$1 folder=$2 left
  shift 2
  left=$(cd "$folder" && find . -type f | sed 's|^\./||' | sort | tr '\n' ' ')
  [ "$left" = "$(printf '%s\n' "$@" | sort | tr '\n' ' ')" ] ||
    fail "$what: the files are '$left', expected '$*'"
}

case_stub() {
  local first solid dir count
  first=$(make_set stored -m0) || { fail "vok sfx -v -m0 failed"; return; }
  count=$(ls "$WORK/stored" | wc -l)
  echo "stored: $count volumes of at most $VOLUME bytes"
  [ "$count" -ge 4 ] || fail "only $count volumes"
  for f in "$WORK"/stored/*; do
    [ "$(stat -c %s "$f")" -le "$VOLUME" ] || fail "$(basename "$f") is larger than $VOLUME bytes"
  done

  dir=$(fresh stored); run_volume_sfx "$first" "$dir"
  expect "stored entries over $count volumes" 0 0
  same_tree "stored volumes" "$dir"
  if [ "$SYSTEM" = linux ]; then
    [ "$(count_logged "Extracting from setup.part3.vok")" = 1 ] ||
      fail "message 121 missing for the third volume"
  fi

  solid=$(make_set solid -m5 -s) || { fail "vok sfx -v -m5 -s failed"; return; }
  echo "solid: $(ls "$WORK/solid" | wc -l) volumes"
  dir=$(fresh solid); run_volume_sfx "$solid" "$dir"
  expect "a solid compressed archive over volumes" 0 0
  same_tree "solid volumes" "$dir"

  # Volumes renamed to the old numbering are opened without asking.
  first=$(copy_set stored renamed)
  local i=2
  while [ -f "$WORK/renamed/setup.part$i.vok" ]; do
    mv "$WORK/renamed/setup.part$i.vok" "$WORK/renamed/setup.part1.v$(printf %02d $((i - 2)))"
    i=$((i + 1))
  done
  dir=$(fresh renamed); run_volume_sfx "$first" "$dir"
  expect "volumes under their old-numbering names" 0 0
  same_tree "renamed volumes" "$dir"

  # The second volume is missing and the prompt is cancelled: big.bin, which goes on there,
  # fails its check and is removed; the archive ends.
  first=$(copy_set stored missing)
  rm "$WORK/missing/setup.part2.vok"
  dir=$(fresh missing); run_volume_sfx "$first" "$dir" cancel
  expect "a missing volume, the prompt cancelled" 3 "$([ "$SYSTEM" = linux ] && echo 0 || echo 1)"
  [ "$(count_logged "The required volume is absent")" = 1 ] ||
    fail "\"The required volume is absent\" not logged once"
  [ "$(count_logged "CRC failed in big.bin")" = 1 ] || fail "big.bin did not fail its check"
  files_are "a missing volume" "$dir" a-first.txt

  # The user points at the volume somewhere else; the volumes after it are found beside it.
  first=$(copy_set stored moved)
  mkdir -p "$WORK/moved/elsewhere"
  i=2
  while [ -f "$WORK/moved/setup.part$i.vok" ]; do
    mv "$WORK/moved/setup.part$i.vok" "$WORK/moved/elsewhere/disk$i.vok"
    i=$((i + 1))
  done
  dir=$(fresh moved)
  if [ "$SYSTEM" = linux ]; then
    run_volume_sfx "$first" "$dir" type "$WORK/moved/elsewhere/disk2.vok"
  else
    run_volume_sfx "$first" "$dir" browse "$(to_windows "$WORK/moved/elsewhere/disk2.vok")"
    grep -qi '^chosen: .*disk2\.vok' "$LOG" || fail "Browse did not put the chosen file in the box"
  fi
  expect "a volume located by the user" 0 1
  same_tree "located volumes" "$dir"

  # A byte of big.bin's first part is damaged: its packed CRC and its own CRC fail, and the
  # extraction goes on with the next entry.
  first=$(copy_set stored damaged)
  "$PY" - "$first" <<'EOF'
import os, sys
with open(sys.argv[1], "r+b") as f:
    f.seek(os.path.getsize(sys.argv[1]) - 200)
    byte = f.read(1)
    f.seek(-1, 1)
    f.write(bytes([byte[0] ^ 0x5A]))
EOF
  dir=$(fresh damaged); run_volume_sfx "$first" "$dir"
  expect "a damaged part" 3 0
  [ "$(count_logged "Packed data CRC failed in big.bin")" = 1 ] || fail "message 114 missing"
  [ "$(count_logged "CRC failed in big.bin")" = 1 ] || fail "message 113 missing"
  [ ! -e "$dir/big.bin" ] || fail "the damaged big.bin was left"
  [ -f "$dir/z-last.txt" ] || fail "the entry after the damaged one is missing"

  # The next volume is not an archive: message 120 and exit code 2, nothing damaged left.
  first=$(copy_set stored foreign)
  "$PY" -c 'import sys; open(sys.argv[1], "wb").write(b"not an archive " * 1000)' \
    "$WORK/foreign/setup.part2.vok"
  dir=$(fresh foreign); run_volume_sfx "$first" "$dir"
  expect "a next volume that is not an archive" 2 0
  [ "$SYSTEM" = win32 ] || [ "$(count_logged "The archive is either in unknown format or damaged")" = 1 ] ||
    fail "message 120 missing"
  [ ! -e "$dir/big.bin" ] || fail "the half-written big.bin was left"
}

# vok_in FOLDER ARGS...: vok in FOLDER; sets RC.
vok_in() {
  local folder=$1
  shift
  (cd "$folder" && vok "$@") >"$WORK/vok.log" 2>&1
  RC=$?
}

case_vok() {
  local password='volume secret' dir
  # Encrypted data and headers over volumes, stored and solid compressed.
  for mode in -m0 "-m3 -s"; do
    dir=$WORK/enc$mode
    mkdir -p "$dir"
    # shellcheck disable=SC2086 # the mode may be two options
    (cd "$TREE" && vok a -q -v 100k $mode "-hp$password" "$(to_windows "$dir/enc.vok")" .) \
      >/dev/null 2>&1 || { fail "vok a -v -hp $mode failed"; continue; }
    echo "encrypted ($mode): $(ls "$dir" | wc -l) volumes"
    vok_in "$dir" t -q "-p$password" enc.part1.vok
    [ "$RC" = 0 ] || { fail "vok t of encrypted volumes ($mode): exit code $RC"; cat "$WORK/vok.log"; }
    vok_in "$dir" x -q "-p$password" enc.part1.vok out
    [ "$RC" = 0 ] || fail "vok x of encrypted volumes ($mode): exit code $RC"
    same_tree "encrypted volumes ($mode)" "$dir/out"
  done

  # Old numbering from vok a: name.vok, name.v00, ...
  dir=$WORK/old
  mkdir -p "$dir"
  (cd "$TREE" && vok a -q -v 200k --old-numbering "$(to_windows "$dir/old.vok")" .) >/dev/null ||
    fail "vok a --old-numbering failed"
  [ -f "$dir/old.vok" ] && [ -f "$dir/old.v00" ] && [ -f "$dir/old.v01" ] ||
    fail "old-numbering names missing: $(ls "$dir" | tr '\n' ' ')"
  vok_in "$dir" x -q old.vok out
  [ "$RC" = 0 ] || fail "vok x of old-numbering volumes: exit code $RC"
  same_tree "old-numbering volumes" "$dir/out"

  # Every volume size in a window around the headers of a small archive: parts of one byte,
  # headers that just do or do not fit, data areas ending at a volume's end. Sizes too small
  # for a header are refused and leave nothing behind.
  local sweep=$WORK/sweep step=1 size made=0 refused=0
  [ "$SYSTEM" = win32 ] && step=5
  mkdir -p "$sweep/in"
  printf 'short\n' >"$sweep/in/a.txt"
  "$PY" -c 'import sys; sys.stdout.write("".join(chr(65 + i % 26) for i in range(300)))' \
    >"$sweep/in/b.txt"
  for size in $(seq 40 "$step" 160); do
    rm -rf "$sweep/set" && mkdir -p "$sweep/set"
    vok_in "$sweep/in" a -q -m0 -v "$size" "$(to_windows "$sweep/set/s.vok")" a.txt b.txt
    if [ "$RC" != 0 ]; then
      refused=$((refused + 1))
      [ -z "$(ls -A "$sweep/set")" ] || fail "volumes of $size bytes: refused, but files were left"
      continue
    fi
    made=$((made + 1))
    for f in "$sweep"/set/*; do
      [ "$(stat -c %s "$f")" -le "$size" ] || fail "volumes of $size bytes: $(basename "$f") is larger"
    done
    vok_in "$sweep/set" x -q s.part1.vok out
    [ "$RC" = 0 ] || fail "volumes of $size bytes: vok x exit code $RC"
    cmp -s "$sweep/in/a.txt" "$sweep/set/out/a.txt" && cmp -s "$sweep/in/b.txt" "$sweep/set/out/b.txt" ||
      fail "volumes of $size bytes: the files differ"
  done
  echo "sweep: $made sizes written and read back, $refused refused as too small"
  [ "$made" -gt 10 ] || fail "too few volume sizes worked"
}

case "$CASE" in
stub) case_stub ;;
vok) case_vok ;;
*) echo "unknown case $CASE"; exit 2 ;;
esac

e2e_finish "volumes $CASE ($SYSTEM)"
