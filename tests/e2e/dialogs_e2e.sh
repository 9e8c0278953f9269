#!/usr/bin/env bash
# The Windows stub's dialogs under Wine, driven from outside by $UI_DRIVER
# (tests/e2e/dialogs_ui_driver.cpp): each scenario runs a self-extractor that vok made, answers
# its dialogs, and checks what the dialogs showed, the extracted files and the exit code.
#
#   dialogs_e2e.sh CASE STUB VOK ARTIFACTS
#
# CASE: default browse licence replace rename cancel errors silent templates. STUB is
# voksfx.exe; VOK is vok.exe, run under $WINE, unless $NATIVE_VOK names a native vok, which is
# then used in its place. The templates case compares every dialog with its template and saves
# a screenshot of each as ARTIFACTS/<template>.png; the errors case adds the summary box
# (summary.png) and the start dialog waiting with Close (STARTDLG-close.png). Runs in the
# prefix and on the display of the environment. Exit code 77: skipped (no display, or a stub
# too large to carry an archive).
set -uo pipefail

CASE=$1 STUB_IN=$(realpath "$2") VOK=$(realpath "$3") ARTIFACTS=$4
[ -x "${NATIVE_VOK:-}" ] && VOK=$(realpath "$NATIVE_VOK")
export TZ=UTC
WINE=${WINE:-wine}
PY=${PYTHON:-python3}
START="Vexlor self-extracting archive"
REPLACE="Confirm file replace"

WORK=$(mktemp -d "${TMPDIR:-/tmp}/vexlor-e2e-dialogs.XXXXXX")
STUB_PID="" KEEPER=""
cleanup() {
  # A scenario that failed half-way leaves its dialogs open: close them before leaving.
  if [ -n "$STUB_PID" ] && kill -0 "$STUB_PID" 2>/dev/null; then
    "$WINE" "$UI_DRIVER" abort 20000 >/dev/null 2>&1
    wait "$STUB_PID" 2>/dev/null
  fi
  if [ -n "$KEEPER" ]; then
    touch "$WORK/keeper-done"
    wait "$KEEPER" 2>/dev/null
  fi
  chmod -R u+w "$WORK" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
ok() { echo "ok: $*"; }

if [ -z "${DISPLAY:-}" ]; then
  echo "SKIP: no display for the Windows stub"
  exit 77
fi
STUB=$WORK/voksfx.exe
cp "$STUB_IN" "$STUB"
if [ "$(stat -c %s "$STUB")" -gt $((448 * 1024)) ]; then
  echo "SKIP: the stub of this build is $(stat -c %s "$STUB") bytes, too large to carry an archive"
  exit 77
fi

win() { winepath -w "$1" 2>/dev/null; } # a Linux path as the Windows programs see it

# The Wine session stays up for the whole run. When the stub was the first program of a fresh
# session, its windows sometimes vanished as the driver's first run ended, and the stub hung.
"$WINE" "$UI_DRIVER" windows >/dev/null 2>&1
"$WINE" "$UI_DRIVER" hold "$(win "$WORK")\\keeper-done" >/dev/null 2>&1 &
KEEPER=$!

# The sample: six files at the top, one in a folder.
TREE=$WORK/tree
mkdir -p "$TREE/sub"
for n in 1 2 3 4 5 6; do printf 'new %s\n' "$n" >"$TREE/f$n.txt"; done
printf 'nested\n' >"$TREE/sub/c.txt"

# make_sfx NAME [SCRIPT] [VOK OPTIONS...] -- [FILES...]: a self-extractor of FILES in the sample
# tree (all of it by default), with SCRIPT ("" for none) as its script; prints its path.
make_sfx() {
  local name=$1 script=$2 out=$WORK/$1.exe opts=() files=()
  shift 2
  while [ $# -gt 0 ] && [ "$1" != -- ]; do opts+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  files=("$@")
  [ ${#files[@]} -gt 0 ] || files=(f1.txt f2.txt f3.txt f4.txt f5.txt f6.txt sub)
  if [ -n "$script" ]; then
    printf '%s' "$script" | sed 's/$/\r/' >"$WORK/$name.script"
    opts+=(--script "$WORK/$name.script")
  fi
  if [[ "$VOK" == *.exe ]]; then
    local winopts=() o
    for o in "${opts[@]}"; do
      if [ -e "$o" ]; then winopts+=("$(win "$o")"); else winopts+=("$o"); fi
    done
    (cd "$TREE" && "$WINE" "$VOK" sfx -q -o "$(win "$out")" --stub "$(win "$STUB")" \
      "${winopts[@]}" "${files[@]}")
  else
    (cd "$TREE" && "$VOK" sfx -q -o "$out" --stub "$STUB" "${opts[@]}" "${files[@]}")
  fi >"$WORK/vok.out" 2>&1 || { cat "$WORK/vok.out"; return 1; }
  echo "$out"
}

fresh() { # fresh NAME: an empty folder
  rm -rf "${WORK:?}/out-$1"
  mkdir -p "$WORK/out-$1"
  echo "$WORK/out-$1"
}

# start_sfx PROGRAM FOLDER [ARGS...]: starts the self-extractor in FOLDER; finish_sfx waits for
# it and sets RC.
start_sfx() {
  local program=$1 folder=$2
  shift 2
  (cd "$folder" && exec timeout 150 "$WINE" "$program" "$@" </dev/null >"$WORK/stub.out" 2>&1) &
  STUB_PID=$!
}
finish_sfx() {
  wait "$STUB_PID"
  RC=$?
  STUB_PID=""
}

# drive WHAT STEPS...: runs the driver's steps; a failure is reported under WHAT and closes the
# dialogs, so that the run ends.
drive() {
  local what=$1 out
  shift
  if ! out=$("$WINE" "$UI_DRIVER" "$@" 2>&1); then
    fail "$what: $(echo "$out" | tr -d '\r' | grep -v '^ok ' | tr '\n' ' ')"
    "$WINE" "$UI_DRIVER" windows 2>/dev/null | tr -d '\r' | sed 's/^/    /'
    "$WINE" "$UI_DRIVER" abort 20000 >/dev/null 2>&1
    return 1
  fi
}

expect_rc() { # expect_rc WHAT WANTED
  if [ "$RC" != "$2" ]; then
    fail "$1: exit code $RC, expected $2"
  else
    ok "$1: exit code $RC"
  fi
}

expect_file() { # expect_file PATH CONTENT
  if [ ! -f "$1" ]; then
    fail "${1#"$WORK"/} is missing"
  elif [ "$(cat "$1")" != "$2" ]; then
    fail "${1#"$WORK"/} holds \"$(cat "$1")\", expected \"$2\""
  fi
}

no_files() { # no_files WHAT FOLDER: no file was written into the (fresh) FOLDER
  local left
  left=$(cd "$2" && find . -type f | sed 's|^\./||')
  [ -z "$left" ] || fail "$1: files were left: $left"
}

# shot TEMPLATE CAPTION: a screenshot of the dialog, once it is fully painted.
shot() {
  local geometry
  geometry=$("$WINE" "$UI_DRIVER" rect "$2" 2>/dev/null | tr -d '\r')
  [ -n "$geometry" ] || { fail "no rectangle for the $1 screenshot"; return; }
  mkdir -p "$ARTIFACTS"
  import -display "$DISPLAY" -window root -crop "$geometry" +repage "$ARTIFACTS/$1.png" ||
    fail "the $1 screenshot failed"
}

whole_tree() { # whole_tree FOLDER: the sample tree, unchanged
  local n
  for n in 1 2 3 4 5 6; do expect_file "$1/f$n.txt" "new $n"; done
  expect_file "$1/sub/c.txt" nested
}

case_default() {
  local sfx dir
  sfx=$(make_sfx plain "") || { fail "vok sfx failed"; return; }
  dir=$(fresh default)
  start_sfx "$sfx" "$dir"
  drive "the default run" wait "$START" 30000 idle "$START" \
    contains "$START" 103 "Press Install button to start extraction." \
    contains "$START" 103 "If the destination folder does not exist, it will be created" \
    expect "$START" 101 "$(win "$dir")" expect "$START" 1 Install \
    click "$START" 1 gone "$START" 30000
  finish_sfx
  expect_rc "Install with the default text and destination" 0
  whole_tree "$dir"
}

case_browse() {
  local sfx dir
  sfx=$(make_sfx plain "") || { fail "vok sfx failed"; return; }
  dir=$(fresh browse)
  start_sfx "$sfx" "$dir"
  drive "Browse cancelled" wait "$START" 30000 click "$START" 102 \
    wait "Browse for Folder" 20000 idle "Browse for Folder" click "Browse for Folder" 2 \
    gone "Browse for Folder" 10000 wait "$START" 10000 expect "$START" 101 "$(win "$dir")" \
    click "$START" 1 gone "$START" 30000
  finish_sfx
  expect_rc "Browse cancelled, then Install" 0
  whole_tree "$dir"
}

LICENCE_SCRIPT='License
{
You may use this sample as you like.
It comes without any warranty.
}
'

case_licence() {
  local sfx dir
  sfx=$(make_sfx licence "$LICENCE_SCRIPT") || { fail "vok sfx failed"; return; }

  dir=$(fresh accept)
  start_sfx "$sfx" "$dir"
  drive "the licence accepted" wait License 30000 idle License \
    contains License 101 "You may use this sample as you like." expect License 1 Accept \
    expect License 2 Decline click License 1 wait "$START" 20000 click "$START" 1 \
    gone "$START" 30000
  finish_sfx
  expect_rc "the licence accepted" 0
  whole_tree "$dir"

  # The License line's value is the dialog's caption.
  sfx=$(make_sfx licence-caption "License=Terms of use
{
Terms.
}
") || { fail "vok sfx failed"; return; }
  dir=$(fresh decline)
  start_sfx "$sfx" "$dir"
  drive "the licence declined" wait "Terms of use" 30000 contains "Terms of use" 101 Terms. \
    click "Terms of use" 2 gone "$START" 30000
  finish_sfx
  expect_rc "the licence declined" 255
  no_files "the licence declined" "$dir"
}

# old DIR FILES...: existing files that the self-extractor finds in its way.
old() {
  local dir=$1 f
  shift
  for f in "$@"; do
    mkdir -p "$(dirname "$dir/$f")"
    printf 'old\n' >"$dir/$f"
  done
}

INSTALL=(wait "$START" 30000 click "$START" 1)

case_replace() {
  local sfx dir
  sfx=$(make_sfx replace "") || { fail "vok sfx failed"; return; }

  # Yes, No, Rename (to a bare name), and Yes to All, which answers the last one unasked. The
  # sizes: "old" and a line break against "new N" and one.
  dir=$(fresh replace-yes)
  old "$dir" f1.txt f2.txt f3.txt f4.txt f5.txt
  start_sfx "$sfx" "$dir"
  drive "the replace prompt" "${INSTALL[@]}" waittext "$REPLACE" 101 f1.txt 30000 \
    idle "$REPLACE" expect "$REPLACE" 104 "4 bytes" expect "$REPLACE" 105 "6 bytes" \
    expect "$REPLACE" 106 "modified on *" expect "$REPLACE" 107 "modified on *" \
    click "$REPLACE" 108 waittext "$REPLACE" 101 f2.txt 30000 click "$REPLACE" 109 \
    waittext "$REPLACE" 101 f3.txt 30000 click "$REPLACE" 110 wait Rename 20000 \
    settext Rename 102 f3-kept.txt click Rename 1 \
    waittext "$REPLACE" 101 f4.txt 30000 click "$REPLACE" 111 gone "$START" 30000
  finish_sfx
  expect_rc "Yes, No, Rename, Yes to All" 0
  expect_file "$dir/f1.txt" "new 1"
  expect_file "$dir/f2.txt" old
  expect_file "$dir/f3.txt" old
  expect_file "$dir/f3-kept.txt" "new 3"
  expect_file "$dir/f4.txt" "new 4"
  expect_file "$dir/f5.txt" "new 5"
  expect_file "$dir/f6.txt" "new 6"

  # No to All: the later existing files are kept unasked, the new ones extracted.
  dir=$(fresh replace-no-all)
  old "$dir" f2.txt f3.txt sub/c.txt
  start_sfx "$sfx" "$dir"
  drive "No to All" "${INSTALL[@]}" waittext "$REPLACE" 101 f2.txt 30000 click "$REPLACE" 112 \
    gone "$START" 30000
  finish_sfx
  expect_rc "No to All" 0
  expect_file "$dir/f1.txt" "new 1"
  expect_file "$dir/f2.txt" old
  expect_file "$dir/f3.txt" old
  expect_file "$dir/sub/c.txt" old
  expect_file "$dir/f6.txt" "new 6"

  # Cancel: the run ends; the files before it stay, nothing after it is written. The log shows
  # what was done, so the dialog waits with Close.
  dir=$(fresh replace-cancel)
  old "$dir" f2.txt
  start_sfx "$sfx" "$dir"
  drive "Cancel in the replace prompt" "${INSTALL[@]}" waittext "$REPLACE" 101 f2.txt 30000 \
    click "$REPLACE" 113 waittext "$START" 1 Close 20000 click "$START" 1 gone "$START" 30000
  finish_sfx
  expect_rc "Cancel in the replace prompt" 255
  expect_file "$dir/f1.txt" "new 1"
  expect_file "$dir/f2.txt" old
  [ -e "$dir/f3.txt" ] && fail "Cancel in the replace prompt: f3.txt was extracted"
}

case_rename() {
  local sfx dir long
  sfx=$(make_sfx rename "") || { fail "vok sfx failed"; return; }
  dir=$(fresh rename)
  old "$dir" f1.txt f2.txt sub/c.txt
  # The new name is read as at most 79 characters.
  long=$(printf 'n%.0s' $(seq 96)).txt
  start_sfx "$sfx" "$dir"
  # Rename, then Cancel in the rename dialog: the replace prompt asks again. Then a path (taken
  # from the destination, its folders made), a name too long, and a bare name (it stays in the
  # entry's folder).
  drive "the rename dialog" "${INSTALL[@]}" waittext "$REPLACE" 101 f1.txt 30000 \
    click "$REPLACE" 110 \
    wait Rename 20000 idle Rename contains Rename 101 f1.txt contains Rename 102 f1.txt \
    click Rename 2 waittext "$REPLACE" 101 f1.txt 20000 click "$REPLACE" 110 \
    wait Rename 20000 settext Rename 102 'moved\deeper\f1.txt' click Rename 1 \
    waittext "$REPLACE" 101 f2.txt 30000 click "$REPLACE" 110 wait Rename 20000 \
    settext Rename 102 "$long" click Rename 1 \
    waittext "$REPLACE" 101 'sub\c.txt' 30000 click "$REPLACE" 110 wait Rename 20000 \
    settext Rename 102 c-renamed.txt click Rename 1 gone "$START" 30000
  finish_sfx
  expect_rc "renamed to a path, to a long name and to a bare name" 0
  expect_file "$dir/f1.txt" old
  expect_file "$dir/moved/deeper/f1.txt" "new 1"
  expect_file "$dir/f2.txt" old
  expect_file "$dir/${long:0:79}" "new 2"
  expect_file "$dir/sub/c.txt" old
  expect_file "$dir/sub/c-renamed.txt" nested
  [ -e "$dir/c-renamed.txt" ] && fail "the bare new name left the entry's folder"
}

case_cancel() {
  # One large entry that takes a while to extract: Cancel while it is being written.
  local big=$WORK/big sfx dir
  mkdir -p "$big"
  "$PY" -c 'import random, sys; random.seed(3); w = [bytes(random.choice(b"abcdefghij") for _ in range(random.randint(2, 9))) for _ in range(5000)]
out = sys.stdout.buffer
for _ in range(600000): out.write(random.choice(w) + b" ")' >"$big/large.txt"
  sfx=$WORK/cancel.exe
  if [[ "$VOK" == *.exe ]]; then
    (cd "$big" && "$WINE" "$VOK" sfx -q -o "$(win "$sfx")" --stub "$(win "$STUB")" --ppm large.txt)
  else
    (cd "$big" && "$VOK" sfx -q -o "$sfx" --stub "$STUB" --ppm large.txt)
  fi >/dev/null 2>&1 || { fail "vok sfx of the large entry failed"; return; }
  dir=$(fresh cancel)
  start_sfx "$sfx" "$dir"
  drive "Cancel during the extraction" wait "$START" 30000 click "$START" 1 \
    progress "$START" 104 60000 click "$START" 2 gone "$START" 30000
  finish_sfx
  expect_rc "Cancel during the extraction" 255
  [ -e "$dir/large.txt" ] && fail "Cancel during the extraction left a partial large.txt"
}

case_errors() {
  # The summary box names the kind of error by the exit code recorded, then the start dialog
  # waits with Close. CASE (craft.py), what is in the way, the box's first line, the log's
  # error line, the exit code.
  local row kind blocker text logged code sfx dir
  for row in "crc||Some installation files are corrupt.|CRC failed in damaged.txt|3" \
    "blocked|blocker|Some files could not be created.|Cannot create|9" \
    "header||Errors encountered while performing the operation|header is corrupt|1"; do
    IFS='|' read -r kind blocker text logged code <<<"$row"
    sfx=$WORK/$kind.exe
    "$PY" "$(dirname "$0")/craft.py" "$kind" "$STUB" "$sfx" || { fail "craft.py $kind failed"; continue; }
    dir=$(fresh "errors-$kind")
    [ -n "$blocker" ] && echo x >"$dir/$blocker"
    start_sfx "$sfx" "$dir"
    drive "the summary after errors ($kind)" "${INSTALL[@]}" wait Error 30000 idle Error \
      contains Error 65535 "$text" && [ "$kind" = crc ] && shot summary Error
    drive "the Close state ($kind)" click Error 1 gone Error 10000 waittext "$START" 1 Close 20000 \
      contains "$START" 103 "$logged" idle "$START" && [ "$kind" = crc ] &&
      shot STARTDLG-close "$START"
    drive "Close ($kind)" click "$START" 1 gone "$START" 20000
    finish_sfx
    expect_rc "a run with errors ($kind)" "$code"
  done
  [ -f "$WORK/out-errors-crc/intact.txt" ] || fail "a run with errors: the intact entry is missing"
  [ -e "$WORK/out-errors-crc/damaged.txt" ] && fail "a run with errors: the damaged entry was kept"
}

case_silent() {
  # A clean run with /s: the start dialog is never shown, all run long.
  local sfx dir marker=$WORK/ended
  sfx=$(make_sfx plain "") || { fail "vok sfx failed"; return; }
  dir=$(fresh silent)
  rm -f "$marker"
  "$WINE" "$UI_DRIVER" never "$START" "$(win "$marker")" >"$WORK/never.out" 2>&1 &
  local watcher=$!
  for _ in $(seq 100); do # the watcher is up before the stub starts
    grep -qs watching "$WORK/never.out" && break
    sleep 0.1
  done
  start_sfx "$sfx" "$dir" /s
  finish_sfx
  touch "$marker"
  wait "$watcher" || fail "silent mode 1: $(tr -d '\r' <"$WORK/never.out")"
  expect_rc "a silent run without errors" 0
  whole_tree "$dir"

  # With an error the summary box appears, and after it the dialog with Close.
  sfx=$WORK/crc.exe
  "$PY" "$(dirname "$0")/craft.py" crc "$STUB" "$sfx" || { fail "craft.py crc failed"; return; }
  dir=$(fresh silent-errors)
  start_sfx "$sfx" "$dir" /s
  drive "a silent run with errors" wait Error 30000 \
    contains Error 65535 "Some installation files are corrupt." click Error 1 \
    waittext "$START" 1 Close 20000 contains "$START" 103 "CRC failed in damaged.txt" \
    click "$START" 1 gone "$START" 20000
  finish_sfx
  expect_rc "a silent run with errors" 3
}

# The templates: each dialog, once it waits for the user, against its template, and its
# screenshot.
compare() { # compare TEMPLATE CAPTION: a difference fails the test, and the run goes on
  local out
  if out=$("$WINE" "$UI_DRIVER" compare "$2" "$1" 2>&1); then
    ok "$1 matches its template"
  else
    fail "$1 differs from its template:"
    echo "$out" | tr -d '\r' | grep -v '^ok ' | sed 's/^/    /'
  fi
  shot "$1" "$2"
}

templates_start() { # LICENSEDLG, STARTDLG, REPLACEFILEDLG, RENAMEDLG
  local sfx dir
  sfx=$(make_sfx templates "$LICENCE_SCRIPT") || { fail "vok sfx failed"; return; }
  dir=$(fresh templates)
  old "$dir" f1.txt
  start_sfx "$sfx" "$dir"
  drive "LICENSEDLG" wait License 30000 && compare LICENSEDLG License
  drive "STARTDLG" click License 1 wait "$START" 20000 && compare STARTDLG "$START"
  drive "REPLACEFILEDLG" click "$START" 1 waittext "$REPLACE" 101 f1.txt 30000 &&
    compare REPLACEFILEDLG "$REPLACE"
  drive "RENAMEDLG" click "$REPLACE" 110 wait Rename 20000 && compare RENAMEDLG Rename
  drive "the end of the templates run" click Rename 2 waittext "$REPLACE" 101 f1.txt 20000 \
    click "$REPLACE" 113 waittext "$START" 1 Close 20000 click "$START" 1 gone "$START" 30000
  finish_sfx
  expect_rc "the templates run, cancelled at the end" 255
}

templates_password() { # GETPASSWORD1
  local sfx dir
  sfx=$(make_sfx password "" -pDialogs) || { fail "vok sfx -p failed"; return; }
  dir=$(fresh password)
  start_sfx "$sfx" "$dir" /s
  drive "GETPASSWORD1" wait "Enter password" 30000 && compare GETPASSWORD1 "Enter password"
  drive "the password" settext "Enter password" 101 Dialogs click "Enter password" 1 \
    gone "$START" 30000
  finish_sfx
  expect_rc "the password given" 0
  whole_tree "$dir"
}

templates_volume() { # ASKNEXTVOL: two volumes, the second one missing
  local sfx dir
  "$PY" -c 'import os, sys; sys.stdout.buffer.write(os.urandom(600000))' >"$TREE/noise.bin"
  make_sfx volumes "" -m0 -v 400k -- noise.bin >/dev/null || { fail "vok sfx -v failed"; return; }
  rm -f "$TREE/noise.bin"
  sfx=$WORK/volumes.part1.exe
  if [ ! -f "$sfx" ] || [ ! -f "$WORK/volumes.part2.vok" ]; then
    fail "vok sfx -v made no two volumes: $(ls "$WORK")"
    return
  fi
  rm -f "$WORK/volumes.part2.vok"
  dir=$(fresh volumes)
  start_sfx "$sfx" "$dir" /s
  drive "ASKNEXTVOL" wait "Next volume is required" 30000 &&
    compare ASKNEXTVOL "Next volume is required"
  # The entry that goes on in the missing volume cannot be completed: its check fails.
  drive "the missing volume" click "Next volume is required" 2 wait Error 20000 click Error 1 \
    waittext "$START" 1 Close 20000 contains "$START" 103 "The required volume is absent" \
    click "$START" 1 gone "$START" 20000
  finish_sfx
  expect_rc "the missing volume" 3
}

case_templates() {
  templates_start
  templates_password
  templates_volume
}

case "$CASE" in
default | browse | licence | replace | rename | cancel | errors | silent | templates)
  "case_$CASE" ;;
templates-start | templates-password | templates-volume) # one part of templates
  "templates_${CASE#templates-}" ;;
*) echo "unknown case $CASE"; exit 2 ;;
esac

if [ "$failures" -gt 0 ]; then
  echo "dialogs $CASE: $failures failures"
  exit 1
fi
echo "dialogs $CASE: passed"
