#!/usr/bin/env bash
# End-to-end runs of encrypted self-extractors: vok sfx -p / -hp, then the real stub with the
# password typed at its prompt (on Linux on a pseudo-terminal, under Wine in the password
# dialog, filled by $UI_DRIVER), with the extracted tree, the messages and the exit code
# checked.
#
#   encryption_e2e.sh SYSTEM STUB VOK
#
# SYSTEM is linux or win32. For win32 the programs run under $WINE (default: wine) in the prefix
# and on the display of the environment. Exit code 77: skipped (the stub of this build cannot
# carry an archive, or no display).
set -uo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
SYSTEM=$1 STUB_IN=$(realpath "$2") VOK=$(realpath "$3")
export TZ=UTC
WINE=${WINE:-wine}
PY=${PYTHON:-python3}
PASSWORD='Pa55 w0rd, long enough to matter'

source "$HERE/e2e_lib.sh"
e2e_begin e2e-crypt
e2e_stub "$STUB_IN"

# The sample: two files at the top, one in a folder, and one large enough for several reads.
TREE=$WORK/tree
mkdir -p "$TREE/sub"
printf 'alpha\n' >"$TREE/a.txt"
"$PY" -c 'import random, sys; random.seed(7); sys.stdout.buffer.write(bytes(random.getrandbits(8) for _ in range(300000)))' >"$TREE/b.bin"
printf 'A line of text that compresses.\n%.0s' $(seq 200) >"$TREE/sub/c.txt"

# make_sfx NAME OPTIONS...: a self-extractor of the sample tree; prints its path, or fails.
make_sfx() {
  local name=$1 sfx
  shift
  sfx=$WORK/$name$SUFFIX
  if [ "$SYSTEM" = linux ]; then
    (cd "$TREE" && "$VOK" sfx -q -o "$sfx" --stub "$STUB" "$@" a.txt b.bin sub)
  else
    (cd "$TREE" && "$WINE" "$VOK" sfx -q -o "$(to_windows "$sfx")" --stub "$(to_windows "$STUB")" \
      "$@" a.txt b.bin sub)
  fi >/dev/null || return 1
  echo "$sfx"
}

fresh() { # fresh NAME: an empty folder
  rm -rf "${WORK:?}/out-$1"
  mkdir -p "$WORK/out-$1"
  echo "$WORK/out-$1"
}

# run_prompted ANSWER PROGRAM FOLDER: runs the self-extractor silently in FOLDER and types ANSWER
# (a password, @cancel or @empty) at each password prompt. Sets RC, PROMPTS (how many prompts
# were shown) and LOG (what the user saw: the terminal, or the dialog's log and the names the
# password dialogs showed).
run_prompted() {
  local answer=$1 program=$2 folder=$3
  LOG=$WORK/run.log
  if [ "$SYSTEM" = linux ]; then
    PROMPTS=$(cd "$folder" && "$PY" "$HERE/encryption_pty.py" "$answer" "$LOG" "$program" /s)
    RC=$?
  else
    local marker=$WORK/stub-ended counts=$WORK/prompts
    rm -f "$marker"
    (cd "$folder" && timeout 150 "$WINE" "$program" /s </dev/null >"$WORK/stub.out" 2>&1) &
    local stub=$!
    "$WINE" "$UI_DRIVER" "$answer" "$(to_windows "$marker")" 150000 "$(to_windows "$LOG")" \
      >"$counts" 2>/dev/null &
    local driver=$!
    wait "$stub"
    RC=$?
    touch "$marker"
    wait "$driver"
    PROMPTS=$(tr -d '\r\n' <"$counts")
  fi
}

# run_without_terminal PROGRAM FOLDER (Linux): no terminal to ask, so the prompt answers Cancel.
run_without_terminal() {
  LOG=$WORK/run.log
  (cd "$2" && setsid -w timeout 120 "$1" /s </dev/null >"$LOG" 2>&1)
  RC=$?
  PROMPTS=0
}

expect() { # expect WHAT WANTED_RC WANTED_PROMPTS
  if [ "$RC" != "$2" ]; then
    fail "$1: exit code $RC, expected $2"
    tr -d '\r' <"$LOG" | sed 's/^/    /'
  else
    echo "ok: $1: exit code $RC"
  fi
  [ "$PROMPTS" = "$3" ] || fail "$1: $PROMPTS password prompts, expected $3"
}

logged() { # logged TEXT: the run showed TEXT
  tr -d '\r' <"$LOG" | grep -F -- "$1" >/dev/null
}

prompted_for() { # prompted_for NAME: the password prompt named NAME
  if [ "$SYSTEM" = linux ]; then
    logged "Enter password for the encrypted file: $1"
  else
    logged "prompt: $1"
  fi
}

same_tree() { # same_tree WHAT FOLDER
  "$PY" - "$TREE" "$2" <<'EOF' || fail "$1: the extracted files differ"
import filecmp, os, sys
a, b = sys.argv[1], sys.argv[2]
def files(root):
    return sorted(os.path.relpath(os.path.join(d, f), root) for d, _, fs in os.walk(root) for f in fs)
if files(a) != files(b) or any(not filecmp.cmp(os.path.join(a, f), os.path.join(b, f), False)
                               for f in files(a)):
    sys.exit(1)
EOF
}

no_files() { # no_files WHAT FOLDER: no file was left behind (folders may have been made)
  local left
  left=$(find "$2" -type f | sed "s|^$2/||")
  [ -z "$left" ] || fail "$1: files were left: $left"
}

can_store_streams() { # the folder of the test keeps user extended attributes
  "$PY" -c 'import os, sys; os.setxattr(sys.argv[1], "user.probe", b"1")' "$WORK" 2>/dev/null
}

case_entries() {
  local sfx solid dir
  sfx=$(make_sfx entries "-p$PASSWORD") || { fail "vok sfx -p failed"; return; }
  solid=$(make_sfx solid -m5 -s "-p$PASSWORD") || { fail "vok sfx -m5 -s -p failed"; return; }

  dir=$(fresh right); run_prompted "$PASSWORD" "$sfx" "$dir"
  expect "encrypted entries, the right password" 0 1
  same_tree "encrypted entries" "$dir"
  prompted_for a.txt || fail "the prompt did not name the first encrypted entry"
  logged "$PASSWORD" && fail "the password was echoed"

  dir=$(fresh solid); run_prompted "$PASSWORD" "$solid" "$dir"
  expect "a solid compressed archive with encrypted entries" 0 1
  same_tree "solid encrypted entries" "$dir"

  dir=$(fresh wrong); run_prompted "not the password" "$sfx" "$dir"
  expect "a wrong password" 3 1
  logged "CRC failed in the encrypted file a.txt (wrong password ?)" || fail "message 112 missing"
  no_files "a wrong password" "$dir"

  dir=$(fresh cancel); run_prompted @cancel "$sfx" "$dir"
  expect "the password prompt cancelled" 1 1
  logged "Wrong password for a.txt" || fail "message 115 missing after Cancel"
  no_files "a cancelled password prompt" "$dir"

  dir=$(fresh empty); run_prompted @empty "$sfx" "$dir"
  expect "OK with an empty password" 1 1
  logged "Wrong password for a.txt" || fail "message 115 missing after an empty password"
  no_files "an empty password" "$dir"

  if [ "$SYSTEM" = linux ] && can_store_streams; then
    # The stream of an encrypted entry is encrypted with it, and read with its password.
    local streams=$WORK/streams
    mkdir -p "$streams" && printf 'with a stream\n' >"$streams/s.txt"
    "$PY" -c 'import os, sys; os.setxattr(sys.argv[1], "user.note", b"kept secret")' "$streams/s.txt"
    (cd "$streams" && "$VOK" sfx -q -o "$WORK/streams-sfx" --stub "$STUB" --streams \
      "-p$PASSWORD" s.txt) || fail "vok sfx --streams -p failed"
    dir=$(fresh streams); run_prompted "$PASSWORD" "$WORK/streams-sfx" "$dir"
    expect "an encrypted entry with a stream" 0 1
    [ "$("$PY" -c 'import os, sys; print(os.getxattr(sys.argv[1], "user.note").decode())' \
      "$dir/s.txt" 2>/dev/null)" = "kept secret" ] || fail "the encrypted stream was not restored"
  fi

  if [ "$SYSTEM" = linux ]; then
    dir=$(fresh no-terminal); run_without_terminal "$sfx" "$dir"
    expect "encrypted entries without a terminal" 1 0
    logged "Wrong password for a.txt" || fail "message 115 missing without a terminal"
    no_files "no terminal" "$dir"
  fi
}

case_headers() {
  local sfx dir name
  sfx=$(make_sfx headers "-hp$PASSWORD") || { fail "vok sfx -hp failed"; return; }
  name=$(to_windows "$sfx")

  # The script is read first: its prompt names the archive, and the extraction reuses it.
  dir=$(fresh headers); run_prompted "$PASSWORD" "$sfx" "$dir"
  expect "encrypted headers, the right password" 0 1
  same_tree "encrypted headers" "$dir"
  prompted_for "$name" || fail "the prompt did not name the archive"

  dir=$(fresh headers-wrong); run_prompted "not the password" "$sfx" "$dir"
  expect "encrypted headers, a wrong password" 3 1
  logged "CRC failed in the encrypted file" && logged "$(basename "$sfx") (wrong password ?)" ||
    fail "message 112 naming the archive missing"
  no_files "encrypted headers, a wrong password" "$dir"

  dir=$(fresh headers-cancel); run_prompted @cancel "$sfx" "$dir"
  expect "encrypted headers, the prompt cancelled" 255 1
  no_files "encrypted headers, a cancelled prompt" "$dir"

  if [ "$SYSTEM" = linux ]; then
    dir=$(fresh headers-no-terminal); run_without_terminal "$sfx" "$dir"
    expect "encrypted headers without a terminal" 255 0
    no_files "encrypted headers, no terminal" "$dir"
  fi
}

case_entries
case_headers

e2e_finish "encryption ($SYSTEM)"
