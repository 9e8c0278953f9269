#!/usr/bin/env bash
# End-to-end runs of the Windows stub's licence and replace dialogs under Wine: vok sfx --script
# makes self-extractors, the real stub of this build runs them, and $UI_DRIVER answers each
# dialog as a user would (checking what it shows). The extracted files and the exit code are
# checked.
#
#   prompts_e2e.sh CASE STUB VOK      CASE: license replace
#
# The programs run under $WINE in the prefix and on the display of the environment. Exit code
# 77: skipped (no display, or the stub of this build cannot carry an archive).
set -uo pipefail

CASE=$1 STUB_IN=$2 VOK=$3
export TZ=UTC
WINE=${WINE:-wine}

if [ -z "${DISPLAY:-}" ]; then
  echo "SKIP: no display for the Windows stub"
  exit 77
fi
WORK=$(mktemp -d "${TMPDIR:-/tmp}/vexlor-prompts-e2e.XXXXXX")
cleanup() { rm -rf "$WORK"; }
trap cleanup EXIT
if [ "$(stat -c %s "$STUB_IN")" -gt $((448 * 1024)) ]; then
  echo "SKIP: the stub of this build is too large to carry an archive"
  exit 77
fi

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
ok() { echo "ok: $*"; }

START="Vexlor self-extracting archive"
REPLACE="Confirm file replace"
to_windows() { winepath -w "$1" 2>/dev/null; }

# make_sfx OUT SCRIPT: a self-extractor of a.txt ("new") with SCRIPT (CR LF lines) as comment.
TREE=$WORK/tree
mkdir -p "$TREE"
echo new >"$TREE/a.txt"
make_sfx() {
  printf '%b' "$2" | sed 's/$/\r/' >"$WORK/script.txt"
  (cd "$TREE" && "$WINE" "$VOK" sfx -q -m0 -o "$(to_windows "$1")" --stub "$(to_windows "$STUB_IN")" \
    --script "$(to_windows "$WORK/script.txt")" a.txt) >/dev/null 2>&1 || fail "vok sfx failed for $1"
}

# run_sfx PROGRAM FOLDER STEPS...: runs the stub in FOLDER and, one after the other, the driver
# for each step (a quoted list of its arguments). Sets RC.
run_sfx() {
  local program=$1 folder=$2 step
  shift 2
  (cd "$folder" && timeout 120 "$WINE" "$program" </dev/null >"$WORK/run.log" 2>&1) &
  local stub=$!
  for step in "$@"; do
    eval "set -- $step"
    "$WINE" "$UI_DRIVER" "$@" || fail "step '$step' (driver exit $?)"
  done
  wait "$stub"
  RC=$?
}

expect() { # expect WHAT GOT WANTED
  if [ "$2" = "$3" ]; then ok "$1"; else fail "$1: got '$2', expected '$3'"; fi
}
content() { cat "$1" 2>/dev/null || echo "(missing)"; }
fresh() { rm -rf "$WORK/$1"; mkdir -p "$WORK/$1"; echo "$WORK/$1"; }

case_license() {
  local dest
  make_sfx "$WORK/lic.exe" 'License=Terms of use\n{\nThe licence text\n}\n'
  dest=$(fresh accept)
  run_sfx "$WORK/lic.exe" "$dest" "'Terms of use' 1 check 101 'The licence text'" "'$START' 1"
  expect "accepted licence: exit code" "$RC" 0
  expect "accepted licence: a.txt" "$(content "$dest/a.txt")" new

  dest=$(fresh decline)
  run_sfx "$WORK/lic.exe" "$dest" "'Terms of use' 2"
  expect "declined licence: exit code" "$RC" 255
  expect "declined licence: nothing extracted" "$(ls -A "$dest")" ""
}

case_replace() {
  local dest
  make_sfx "$WORK/rep.exe" 'Title=Replace test\n'
  # Rename, whose Cancel brings the question back, then Rename again to a new name.
  dest=$(fresh rename)
  echo old >"$dest/a.txt"
  run_sfx "$WORK/rep.exe" "$dest" "'Replace test' 1" \
    "'$REPLACE' 110 check 101 a.txt check 104 '4 bytes' check 105 '4 bytes' check 106 'modified on'" \
    "Rename 2" "'$REPLACE' 110" "Rename 1 check 102 a.txt set 102 renamed.txt"
  expect "rename: exit code" "$RC" 0
  expect "rename: the existing file stays" "$(content "$dest/a.txt")" old
  expect "rename: the new name" "$(content "$dest/renamed.txt")" new

  dest=$(fresh yes)
  echo old >"$dest/a.txt"
  run_sfx "$WORK/rep.exe" "$dest" "'Replace test' 1" "'$REPLACE' 108"
  expect "yes: exit code" "$RC" 0
  expect "yes: replaced" "$(content "$dest/a.txt")" new

  dest=$(fresh cancel)
  echo old >"$dest/a.txt"
  # The run ends as after any fatal condition: the dialog waits for Close.
  run_sfx "$WORK/rep.exe" "$dest" "'Replace test' 1" "'$REPLACE' 113" "'Replace test' 1 check 1 Close"
  expect "cancel: exit code" "$RC" 255
  expect "cancel: kept" "$(content "$dest/a.txt")" old
}

"case_$CASE"
[ "$failures" = 0 ]
