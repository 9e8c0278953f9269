#!/usr/bin/env bash
# Translated self-extractors end to end: vok messages --template, vok sfx --messages with the
# shipped translations, the real stub of this build showing the translation (on Linux its log
# lines, under Wine the start dialog's caption, controls and log, read by $UI_DRIVER, and the
# mirrored layout of the right-to-left one), and the translations vok refuses.
#
#   messages_e2e.sh SYSTEM STUB VOK TRANSLATIONS
#
# SYSTEM is linux or win32; TRANSLATIONS is the folder with de.txt and he.txt. For win32 the
# programs run under $WINE (default: wine) in the prefix and on the display of the environment.
# Exit code 77: skipped (the stub of this build cannot carry an archive, or no display).
set -uo pipefail

SYSTEM=$1 STUB_IN=$(realpath "$2") VOK=$(realpath "$3") TRANSLATIONS=$(realpath "$4")
export TZ=UTC
WINE=${WINE:-wine}

source "$(dirname "$0")/e2e_lib.sh"
e2e_begin e2e-messages
e2e_stub "$STUB_IN"

vok() { # vok ARGS...: the archiver of this build, paths given as it sees them
  if [ "$SYSTEM" = linux ]; then "$VOK" "$@"; else "$WINE" "$VOK" "$@"; fi
}

mkdir -p "$WORK/tree/sub"
printf 'first\n' >"$WORK/tree/one.txt"
printf 'second\n' >"$WORK/tree/sub/two.txt"

# make_sfx NAME STUB TRANSLATION: prints the self-extractor's path, or fails with vok's errors in
# $WORK/vok.err.
make_sfx() {
  local sfx=$WORK/$1$SUFFIX
  rm -f "$sfx"
  (cd "$WORK/tree" && vok sfx -q -o "$(to_windows "$sfx")" --stub "$(to_windows "$2")" \
    --messages "$(to_windows "$3")" one.txt sub/two.txt) >/dev/null 2>"$WORK/vok.err" || return 1
  echo "$sfx"
}

# run_translated SFX FOLDER CODEPAGE: runs it in FOLDER, where a file "sub" keeps sub/two.txt
# from being created, so that the run ends with an error: on Linux silently without a terminal,
# under Wine through its start dialog, which then stays open with its Close button and the
# summary box. Sets RC and LOG (what the user saw, as UTF-8 from CODEPAGE).
run_translated() {
  local sfx=$1 folder=$2 codepage=$3
  LOG=$WORK/run.log
  rm -rf "$folder" && mkdir -p "$folder" && echo blocker >"$folder/sub"
  if [ "$SYSTEM" = linux ]; then
    (cd "$folder" && LC_ALL=C.UTF-8 setsid -w timeout 120 "$sfx" /s </dev/null >"$LOG" 2>&1)
    RC=$?
  else
    (cd "$folder" && timeout 120 "$WINE" "$sfx" </dev/null >/dev/null 2>&1) &
    local stub=$!
    "$WINE" "$UI_DRIVER" 120000 "$(to_windows "$WORK/dialog.log")" >/dev/null 2>&1
    wait "$stub"
    RC=$?
    iconv -f "CP$codepage" -t UTF-8 <"$WORK/dialog.log" | tr -d '\r' >"$LOG"
  fi
}

shows() { # shows WHAT TEXT: the run showed TEXT
  grep -qF -- "$2" "$LOG" || { fail "$1: \"$2\" not shown"; sed 's/^/    /' "$LOG"; }
}

extracted() { # extracted WHAT FOLDER
  cmp -s "$WORK/tree/one.txt" "$2/one.txt" || fail "$1: one.txt was not extracted"
}

# The template: every text with its key; as a translation it changes nothing.
vok messages --template | tr -d '\r' >"$WORK/template.txt" || fail "vok messages --template"
grep -A1 -x '; 125: Close' "$WORK/template.txt" | grep -x '28968711="Close"' >/dev/null ||
  fail "the template lacks message 125 \"Close\" with its key 28968711"
grep -A1 -x '; Vexlor self-extracting archive' "$WORK/template.txt" | grep -x '9da1cd33=.*' >/dev/null ||
  fail "the template lacks the start dialog's caption"
sfx=$(make_sfx english "$STUB" "$WORK/template.txt") ||
  fail "the template is refused as a translation: $(cat "$WORK/vok.err")"

# German, left to right.
if sfx=$(make_sfx german "$STUB" "$TRANSLATIONS/de.txt"); then
  run_translated "$sfx" "$WORK/out-de" 1252
  [ "$RC" = 9 ] || fail "German: exit code $RC, expected 9"
  extracted German "$WORK/out-de"
  shows German "Entpacke one.txt"
  shows German "kann nicht erstellt werden"
  shows German "Einige Dateien konnten nicht erstellt werden."
  if [ "$SYSTEM" = win32 ]; then
    shows German "caption: Vexlor selbstentpackendes Archiv"
    shows German ": Installieren"
    shows German ": Abbrechen"
    shows German ": &Zielordner"
    shows German "box: Fehler"
    shows German "button: Schließen"
    ! grep -q "layout: rtl" "$LOG" || fail "German: the dialog is mirrored"
  fi
  echo "ok: German"
else
  fail "vok sfx --messages de.txt: $(cat "$WORK/vok.err")"
fi

# Hebrew, right to left.
if sfx=$(make_sfx hebrew "$STUB" "$TRANSLATIONS/he.txt"); then
  run_translated "$sfx" "$WORK/out-he" 1255
  [ "$RC" = 9 ] || fail "Hebrew: exit code $RC, expected 9"
  extracted Hebrew "$WORK/out-he"
  shows Hebrew "מחלץ את one.txt"
  if [ "$SYSTEM" = win32 ]; then
    shows Hebrew "caption: ארכיון Vexlor בחילוץ עצמי"
    shows Hebrew "layout: rtl"
    shows Hebrew "button: סגור"
  fi
  echo "ok: Hebrew"
else
  fail "vok sfx --messages he.txt: $(cat "$WORK/vok.err")"
fi

# Refused: one line on stderr, nothing written.
head -c 521000 /dev/zero >"$WORK/large-stub"
{
  cat "$TRANSLATIONS/de.txt"
  for i in $(seq 1000 1400); do printf '%08x="%0200d"\n' "$i" 0; done
} >"$WORK/huge.txt"
printf '28968711="Zu"\nnot a translation line\n' >"$WORK/broken.txt"
while IFS='|' read -r what stub file wanted; do
  if make_sfx refused "$stub" "$file" >/dev/null; then
    fail "$what: vok sfx accepted it"
    continue
  fi
  tr -d '\r' <"$WORK/vok.err" >"$WORK/vok.err.txt"
  [ "$(wc -l <"$WORK/vok.err.txt")" = 1 ] && grep -q "^vok: translation .*$wanted" "$WORK/vok.err.txt" ||
    fail "$what: $(cat "$WORK/vok.err.txt")"
  [ ! -e "$WORK/refused$SUFFIX" ] || fail "$what: a self-extractor was written"
  echo "ok: refused: $what"
done <<CASES
the archive pushed beyond the search window|$WORK/large-stub|$TRANSLATIONS/de.txt|524272 bytes
a block beyond the 65,536 bytes the stub reads|$STUB|$WORK/huge.txt|at most 65536
a line that is no translation|$STUB|$WORK/broken.txt|line 2
CASES

e2e_finish "messages ($SYSTEM)"
