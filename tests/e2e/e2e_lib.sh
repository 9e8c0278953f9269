# Plumbing shared by the end-to-end scripts; each sources it after reading its arguments and
# sets SYSTEM (linux or win32), WINE and, for win32 runs, UI_DRIVER.
#
#   e2e_begin TAG [PARENT]  the scratch folder $WORK (in PARENT, else $TMPDIR), removed on exit
#                           after the script's own e2e_cleanup, if it has one; the failure count
#   e2e_stub STUB_IN        $STUB, a copy of the stub (stripped on Linux), and $SUFFIX, the
#                           program's suffix; skips (exit 77) a stub too large to carry an
#                           archive, and a Windows stub without a display
#   e2e_finish NAME         the verdict line and the exit code
#   fail, ok, to_windows, run_sfx, expect_rc as described at each

e2e_begin() {
  WORK=$(mktemp -d "${2:-${TMPDIR:-/tmp}}/vexlor-$1.XXXXXX")
  failures=0
  trap e2e_exit EXIT
}
e2e_exit() {
  if declare -F e2e_cleanup >/dev/null; then e2e_cleanup; fi
  chmod -R u+w "$WORK" 2>/dev/null
  rm -rf "$WORK"
}

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
ok() { echo "ok: $*"; }

e2e_finish() {
  if [ "$failures" != 0 ]; then
    echo "$1: $failures failures"
    exit 1
  fi
  echo "$1: passed"
}

# The archive must start within the first 512 KiB of the file, with room for a message block.
e2e_stub() {
  STUB=$WORK/stub
  cp "$1" "$STUB"
  [ "$SYSTEM" = linux ] && strip "$STUB" 2>/dev/null
  if [ "$(stat -c %s "$STUB")" -gt $((448 * 1024)) ]; then
    echo "SKIP: the stub of this build is $(stat -c %s "$STUB") bytes, too large to carry an archive"
    exit 77
  fi
  if [ "$SYSTEM" = win32 ] && [ -z "${DISPLAY:-}" ]; then
    echo "SKIP: no display for the Windows stub"
    exit 77
  fi
  SUFFIX=""
  [ "$SYSTEM" = win32 ] && SUFFIX=.exe
}

to_windows() { # a Linux path as the Windows programs see it
  if [ "$SYSTEM" = win32 ]; then winepath -w "$1" 2>/dev/null; else echo "$1"; fi
}

# run_sfx PROGRAM FOLDER [ARGS...]: runs the self-extractor in FOLDER with no terminal to ask;
# under Wine the UI driver answers error boxes and presses Close. Sets RC and LOG. $AS (Linux)
# prefixes the command.
run_sfx() {
  local program=$1 folder=$2
  shift 2
  LOG=$WORK/run.log
  if [ "$SYSTEM" = linux ]; then
    # A session of its own: no controlling terminal, even when the tests run in one.
    # shellcheck disable=SC2086 # AS is a command with its options
    (cd "$folder" && setsid -w timeout 120 ${AS:-} "$program" "$@" </dev/null >"$LOG" 2>&1)
    RC=$?
  else
    local marker=$WORK/stub-ended
    rm -f "$marker"
    (cd "$folder" && timeout 120 "$WINE" "$program" "$@" </dev/null >"$LOG" 2>&1) &
    local stub=$!
    "$WINE" "$UI_DRIVER" dismiss "$(to_windows "$marker")" 120000 >/dev/null 2>&1 &
    local driver=$!
    wait "$stub"
    RC=$?
    touch "$marker"
    wait "$driver"
  fi
}

expect_rc() { # expect_rc WHAT WANTED: RC is WANTED, else the run's log is shown
  if [ "$RC" != "$2" ]; then
    fail "$1: exit code $RC, expected $2"
    sed 's/^/    /' "$LOG"
  else
    ok "$1: exit code $RC"
  fi
}
