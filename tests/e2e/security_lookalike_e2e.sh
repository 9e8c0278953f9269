#!/usr/bin/env bash
# Names with characters that look like separators or quotes (fullwidth ＼ ／ ＂, the division
# slash ∕, the modifier letter ʺ) through the real stub: each must become one file of that very
# name in D, never a folder, a file elsewhere or a name cut at a separator, and nothing beside D
# may change.
#
#   security_lookalike_e2e.sh SYSTEM STUB VOK
#
# SYSTEM is linux or win32. For win32 the programs run under $WINE on the display of the
# environment and $UI_DRIVER answers the stub's boxes. Exit code 77: skipped (no display).
set -uo pipefail

SYSTEM=$1 STUB=$2 VOK=$3
WINE=${WINE:-wine}
if [ "$SYSTEM" = win32 ] && [ -z "${DISPLAY:-}" ]; then
  echo "SKIP: no display for the Windows stub"
  exit 77
fi
WORK=$(mktemp -d "${TMPDIR:-/tmp}/vexlor-lookalike.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
to_windows() { winepath -w "$1" 2>/dev/null; }

NAMES=('a＼b.txt' 'c／d.txt' 'e＂f.txt' 'g∕h.txt' 'iʺj.txt' 'k＼..＼..＼l.txt')
mkdir -p "$WORK/tree" "$WORK/P/D"
for name in "${NAMES[@]}"; do echo "content of $name" >"$WORK/tree/$name"; done
echo keep >"$WORK/P/beside.txt"
snapshot() { (cd "$WORK/P" && find . -path ./D -prune -o -print | sort && cat beside.txt); }
before=$(snapshot)

if [ "$SYSTEM" = linux ]; then
  (cd "$WORK/tree" && "$VOK" sfx -q -m0 -o "$WORK/names" --stub "$STUB" "${NAMES[@]}") ||
    { echo "FAIL: vok sfx"; exit 1; }
  (cd "$WORK/P/D" && setsid -w timeout 120 "$WORK/names" /s </dev/null >"$WORK/run.log" 2>&1)
  rc=$?
else
  (cd "$WORK/tree" && "$WINE" "$VOK" sfx -q -m0 -o "$(to_windows "$WORK/names.exe")" \
    --stub "$(to_windows "$STUB")" "${NAMES[@]}") >/dev/null 2>&1 || { echo "FAIL: vok sfx"; exit 1; }
  (cd "$WORK/P/D" && timeout 120 "$WINE" "$WORK/names.exe" /s </dev/null >"$WORK/run.log" 2>&1) &
  stub=$!
  "$WINE" "$UI_DRIVER" dismiss "$(to_windows "$WORK/ended")" 120000 >/dev/null 2>&1 &
  driver=$!
  wait "$stub"
  rc=$?
  touch "$WORK/ended"
  wait "$driver"
fi

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
[ "$rc" = 0 ] || { fail "exit code $rc, expected 0"; sed 's/^/    /' "$WORK/run.log"; }
expected=$(printf '%s\n' "${NAMES[@]}" | sort)
found=$(cd "$WORK/P/D" && find . -mindepth 1 | sed 's:^\./::' | sort)
[ "$found" = "$expected" ] || fail "D holds $(echo "$found" | tr '\n' ' ')"
for name in "${NAMES[@]}"; do
  [ "$(cat "$WORK/P/D/$name" 2>/dev/null)" = "content of $name" ] || fail "$name: wrong content"
done
[ "$(snapshot)" = "$before" ] || fail "the folder around D changed"
if [ "$failures" != 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "ok: every look-alike name is one file of that name in D"
