#!/usr/bin/env bash
# End-to-end runs of a real stub: self-extractors made by vok or by craft.py, run silently (or
# through their dialog) in an empty folder, with the extracted tree and the exit code checked.
#
#   sfx_e2e.sh roundtrip       SYSTEM STUB VOK
#   sfx_e2e.sh exit-codes      SYSTEM STUB
#   sfx_e2e.sh hostile-names   SYSTEM STUB
#   sfx_e2e.sh default-install SYSTEM STUB
#
# SYSTEM is linux or win32. For win32 the programs run under $WINE (default: wine) in the prefix
# and on the display of the environment, and $UI_DRIVER answers the stub's boxes.
# Exit code 77: skipped (the stub of this build cannot carry an archive, or no display).
set -uo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
CASE=$1 SYSTEM=$2 STUB_IN=$3
shift 3
export TZ=UTC
WINE=${WINE:-wine}
PY=${PYTHON:-python3}

source "$HERE/e2e_lib.sh"
e2e_begin e2e
e2e_stub "$STUB_IN"

crafted() { # crafted CASE: a self-extractor with a hand-made archive
  mkdir -p "$WORK/sfx"
  local out=$WORK/sfx/$1$SUFFIX
  "$PY" "$HERE/craft.py" "$1" "$STUB" "$out" || exit 1
  echo "$out"
}

fresh() { # fresh NAME: an empty folder
  rm -rf "${WORK:?}/$1"
  mkdir -p "$WORK/$1"
  echo "$WORK/$1"
}

case_roundtrip() {
  local vok=$1 mode
  "$PY" "$HERE/tree.py" make "$WORK/tree" || exit 1
  local items=()
  while IFS= read -r -d '' item; do items+=("${item#./}"); done \
    < <(cd "$WORK/tree" && find . -mindepth 1 -maxdepth 1 -print0 | sort -z)
  # Stored entries, and a solid archive of compressed ones.
  for mode in -m0 "-m5 -s"; do
    local sfx=$WORK/sample$SUFFIX out
    rm -f "$sfx"
    # shellcheck disable=SC2086 # the mode is two options
    if [ "$SYSTEM" = linux ]; then
      (cd "$WORK/tree" && "$vok" sfx -q -o "$sfx" --stub "$STUB" $mode "${items[@]}")
    else
      (cd "$WORK/tree" && "$WINE" "$vok" sfx -q -o "$(to_windows "$sfx")" \
        --stub "$(to_windows "$STUB")" $mode "${items[@]}")
    fi || { fail "vok sfx $mode failed"; continue; }
    echo "self-extractor ($mode): $(stat -c %s "$sfx") bytes"
    out=$(fresh "out$mode")
    run_sfx "$sfx" "$out" /s
    expect_rc "silent run of the sample tree ($mode)" 0
    "$PY" "$HERE/tree.py" compare "$WORK/tree" "$out" || fail "the extracted tree differs ($mode)"
  done
}

case_exit_codes() {
  local dir sfx
  dir=$(fresh ok); run_sfx "$(crafted existing)" "$dir" /s
  expect_rc "a good archive" 0

  dir=$(fresh plain); run_sfx "$STUB" "$dir" /s
  expect_rc "the stub alone (not an archive: nothing extracted)" 1
  grep -q "The archive is either in unknown format or damaged" "$LOG" 2>/dev/null ||
    [ "$SYSTEM" = win32 ] || fail "message 120 missing"

  dir=$(fresh empty); run_sfx "$(crafted empty)" "$dir" /s
  expect_rc "an archive without entries" 1

  dir=$(fresh header); run_sfx "$(crafted header)" "$dir" /s
  expect_rc "a file header that fails its check" 1
  [ -f "$dir/checked.txt" ] || fail "the entry with the damaged header was not extracted"
  [ "$SYSTEM" = win32 ] || grep -q 'The file "checked.txt" header is corrupt' "$LOG" ||
    fail "message 104 missing"

  dir=$(fresh seek); run_sfx "$(crafted seek)" "$dir" /s
  expect_rc "a data area far beyond the file (the move to the next block fails)" 2
  [ -z "$(ls -A "$dir")" ] || fail "the half-written file survived the fatal error"

  dir=$(fresh crc); run_sfx "$(crafted crc)" "$dir" /s
  expect_rc "a CRC mismatch" 3
  [ ! -e "$dir/damaged.txt" ] || fail "the damaged file was not removed"
  [ -f "$dir/intact.txt" ] || fail "the entry after the damaged one was not extracted"

  if [ "$SYSTEM" = linux ]; then
    # The archive cannot be opened: a program that may be run but not read.
    sfx=$(crafted existing); chmod 0711 "$WORK"; chmod 0111 "$sfx"
    dir=$(fresh unreadable); chmod 0777 "$dir"
    if [ "$(id -u)" = 0 ]; then
      run_sfx setpriv "$dir" --reuid=65534 --regid=65534 --clear-groups "$sfx" /s
    else
      run_sfx "$sfx" "$dir" /s
    fi
    chmod 0755 "$sfx"
  else
    # The module's name has no form in the ANSI code page, so the narrow name cannot open it.
    sfx=$(crafted existing); mv "$sfx" "$WORK/sfx/setup-$(printf '\xd0\x96').exe"
    dir=$(fresh unreadable); run_sfx "$WORK/sfx/setup-$(printf '\xd0\x96').exe" "$dir" /s
  fi
  expect_rc "the archive cannot be opened" 6

  dir=$(fresh blocked); echo x >"$dir/blocker"; run_sfx "$(crafted blocked)" "$dir" /s
  expect_rc "a file that cannot be created" 9
  [ -f "$dir/free.txt" ] || fail "the entry after the one that could not be created is missing"

  # The file exists and nobody can be asked: the question is answered as Cancel would be. On
  # Windows the replace dialog appears even in a silent run; the prompt tests drive it.
  if [ "$SYSTEM" = linux ]; then
    dir=$(fresh existing); echo old >"$dir/taken.txt"; run_sfx "$(crafted existing)" "$dir" /s
    expect_rc "an existing file with nobody to ask" 255
    [ "$(cat "$dir/taken.txt")" = old ] || fail "the existing file was changed"
  fi
}

case_hostile_names() {
  # The destination lies two levels inside a sentinel folder whose tree must not change.
  local sentinel=$WORK/sentinel dest=$WORK/sentinel/a/b/dest before after
  mkdir -p "$dest" "$sentinel/share" "$sentinel/abs"
  echo keep >"$sentinel/up2.txt"
  before=$("$PY" "$HERE/tree.py" snapshot "$sentinel" | grep -v '^a/b/dest/')
  run_sfx "$(crafted hostile)" "$dest" /s
  # The entry named ".." has no name left and cannot be created; everything else can.
  expect_rc "hostile names" 9
  after=$("$PY" "$HERE/tree.py" snapshot "$sentinel" | grep -v '^a/b/dest/')
  [ "$before" = "$after" ] || { fail "something was written outside the destination";
    diff <(echo "$before") <(echo "$after"); }
  for f in up2.txt drive.txt d/unc.txt dots.txt back.txt abs/path.txt; do
    [ -f "$dest/$f" ] || fail "$f is missing in the destination"
  done
  ls -A "$dest" | sed 's/^/    extracted: /'
}

case_default_install() {
  # Without /s the start dialog waits for Install: pressed by the driver under Wine, by the
  # terminal session itself on Linux (there is no terminal to ask). Default destination: the
  # current folder.
  local sfx dir
  sfx=$(crafted crc)
  dir=$(fresh install)
  if [ "$SYSTEM" = linux ]; then
    run_sfx "$sfx" "$dir"
  else
    (cd "$dir" && timeout 120 "$WINE" "$sfx" </dev/null >"$WORK/run.log" 2>&1) &
    local stub=$!
    "$WINE" "$UI_DRIVER" press 1 60000 >/dev/null 2>&1
    local marker=$WORK/stub-ended
    "$WINE" "$UI_DRIVER" dismiss "$(to_windows "$marker")" 120000 >/dev/null 2>&1 &
    local driver=$!
    wait "$stub"; RC=$?; LOG=$WORK/run.log
    touch "$marker"; wait "$driver"
  fi
  expect_rc "Install with the default destination" 3
  [ -f "$dir/intact.txt" ] || fail "nothing was extracted into the current folder"
  if [ "$SYSTEM" = win32 ]; then
    # Cancel in the waiting dialog: nothing recorded, so the run ends as cancelled.
    dir=$(fresh cancel)
    (cd "$dir" && timeout 120 "$WINE" "$sfx" </dev/null >/dev/null 2>&1) &
    local stub2=$!
    "$WINE" "$UI_DRIVER" press 2 60000 >/dev/null 2>&1
    wait "$stub2"; RC=$?; LOG=/dev/null
    expect_rc "Cancel in the start dialog" 255
    [ -z "$(ls -A "$dir")" ] || fail "Cancel extracted something"
  fi
}

case "$CASE" in
roundtrip) case_roundtrip "$@" ;;
exit-codes) case_exit_codes ;;
hostile-names) case_hostile_names ;;
default-install) case_default_install ;;
*) echo "unknown case $CASE"; exit 2 ;;
esac

e2e_finish "$CASE ($SYSTEM)"
