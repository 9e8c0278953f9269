#!/usr/bin/env bash
# vok's choice between LZ and PPM, and the PPM options, end to end: text gets PPM and binary
# data LZ by default (small files compressed whole by both, large ones chosen from their first
# megabyte, a solid archive chosen once), --lz, --ppm, --ppm-order and --ppm-mem give what they
# say (tests/e2e/entry_methods.py reads each entry's method from the archive), and every archive
# passes vok t and comes back byte for byte from vok x and from the Linux stub's silent run.
#
#   ppm_e2e.sh VOK [STUB]
set -uo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
VOK=$1 STUB=${2:-}
PY=${PYTHON:-python3}
source "$(dirname "$0")/e2e_lib.sh"
e2e_begin ppm

if [ -n "$STUB" ]; then
  cp "$STUB" "$WORK/stub"
  strip "$WORK/stub" 2>/dev/null
  if [ "$(stat -c %s "$WORK/stub")" -gt $((448 * 1024)) ]; then
    echo "note: the stub of this build is too large to carry an archive; stub runs left out"
    STUB=""
  fi
fi

# Text small and large (past the sample), random bytes small and large, an empty file.
mkdir -p "$WORK/in/docs"
"$PY" - "$WORK/in" <<'PY' || exit 1
import os, random, sys
root = sys.argv[1]
rng = random.Random(11)
words = ("the archive window model order context escape symbol table block entry folder "
         "stream volume header name size time script dialog message text file data").split()
def prose(n):
    out = []
    while sum(map(len, out)) < n:
        out.append(" ".join(rng.choice(words) for _ in range(rng.randrange(4, 14))).capitalize() + ".\n")
    return "".join(out).encode()[:n]
open(os.path.join(root, "docs", "small.txt"), "wb").write(prose(20000))
open(os.path.join(root, "docs", "large.txt"), "wb").write(prose(1200000))
open(os.path.join(root, "small.bin"), "wb").write(rng.randbytes(30000))
open(os.path.join(root, "large.bin"), "wb").write(rng.randbytes(1100000))
open(os.path.join(root, "empty.txt"), "wb").close()
PY
FILES=(docs/small.txt docs/large.txt small.bin large.bin empty.txt)

same_files() { # same_files DIR: every input file is in DIR with the same bytes
  local f ok=0
  for f in "${FILES[@]}"; do
    cmp -s "$WORK/in/$f" "$1/$f" || { echo "  $f differs or is missing"; ok=1; }
  done
  return $ok
}

# check NAME "OPTIONS" "EXPECTED METHODS" [stub]: vok a with OPTIONS, the methods of the entries
# (in the order of FILES), vok t, vok x, and with "stub" the stub made with the same options.
check() {
  local name=$1 options=$2 expected=$3 with_stub=${4:-} got
  rm -f "$WORK/a.vok"
  # shellcheck disable=SC2086 # the options are several words
  "$VOK" a -q $options "$WORK/a.vok" -C "$WORK/in" "${FILES[@]}" || { fail "$name: vok a"; return; }
  got=$("$PY" "$HERE/entry_methods.py" "$WORK/a.vok" | sed 's/^[^ ]* //' | paste -sd, -)
  [ "$got" = "$expected" ] || fail "$name: methods $got, expected $expected"
  "$VOK" t -q "$WORK/a.vok" || fail "$name: vok t"
  rm -rf "$WORK/x"
  "$VOK" x -q -y "$WORK/a.vok" "$WORK/x" || fail "$name: vok x"
  same_files "$WORK/x" || fail "$name: vok x gave other files"
  echo "ok: $name ($got): $(stat -c %s "$WORK/a.vok") bytes"
  [ -n "$STUB" ] && [ -n "$with_stub" ] || return
  # shellcheck disable=SC2086
  "$VOK" sfx -q $options -o "$WORK/sfx" --stub "$WORK/stub" -C "$WORK/in" "${FILES[@]}" ||
    { fail "$name: vok sfx"; return; }
  rm -rf "$WORK/s" && mkdir -p "$WORK/s"
  (cd "$WORK/s" && setsid -w timeout 120 "$WORK/sfx" /s </dev/null >"$WORK/sfx.log" 2>&1)
  local rc=$?
  [ "$rc" = 0 ] || { fail "$name: stub exit code $rc"; sed 's/^/    /' "$WORK/sfx.log"; }
  same_files "$WORK/s" || fail "$name: the stub gave other files"
}

# The empty file has no data to choose by and gets LZ.
# The small random file fits in the sample, and neither compressor shrinks it: it is stored.
check "automatic" "" "ppm 8 64,ppm 8 64,stored,lz,lz" stub
check "automatic, -m1" "-m1" "ppm 8 64,ppm 8 64,stored,lz,lz"
# A solid stream of mostly text is PPM throughout, the model continuing from entry to entry.
check "automatic, solid" "-s" "ppm 8 64,solid,solid,solid,solid" stub
# Mostly random bytes: LZ throughout, the text included.
"$VOK" a -q -s "$WORK/b.vok" -C "$WORK/in" large.bin docs/small.txt small.bin &&
  "$VOK" t -q "$WORK/b.vok" || fail "automatic, solid binary: vok a or vok t"
got=$("$PY" "$HERE/entry_methods.py" "$WORK/b.vok" | sed 's/^[^ ]* //' | paste -sd, -)
[ "$got" = "lz,solid,solid" ] || fail "automatic, solid binary: methods $got, expected lz,..."
# Random bytes of exactly the sample's size (1 MiB) are known to end there: stored as well.
"$PY" -c 'import random, sys; sys.stdout.buffer.write(random.Random(5).randbytes(1 << 20))' \
  >"$WORK/mib.bin"
"$VOK" a -q "$WORK/c.vok" -C "$WORK" mib.bin && "$VOK" t -q "$WORK/c.vok" ||
  fail "1 MiB of random bytes: vok a or vok t"
got=$("$PY" "$HERE/entry_methods.py" "$WORK/c.vok" | sed 's/^[^ ]* //')
[ "$got" = "stored" ] || fail "1 MiB of random bytes: method $got, expected stored"
check "--lz" "--lz" "lz,lz,lz,lz,lz"
check "--ppm" "--ppm" "ppm 8 64,ppm 8 64,ppm 8 64,ppm 8 64,ppm 8 64"
# 1 MB restarts the model inside the large text; order 17 is written as the 16 a header holds.
check "--ppm --ppm-order 17 --ppm-mem 1" "--ppm --ppm-order 17 --ppm-mem 1" \
  "ppm 16 1,ppm 16 1,ppm 16 1,ppm 16 1,ppm 16 1" stub
check "--ppm-order 2 --ppm-mem 256 -s --ppm" "--ppm-order 2 --ppm-mem 256 -s --ppm" \
  "ppm 2 256,solid,solid,solid,solid"
check "--ppm-order 64" "--ppm-order 64" "ppm 64 64,ppm 64 64,stored,lz,lz"

# Values out of range are usage errors.
for bad in "--ppm-order 1" "--ppm-order 65" "--ppm-order x" "--ppm-mem 0" "--ppm-mem 257" \
  "--ppm-mem 99999999999" "--ppm-mem"; do
  # shellcheck disable=SC2086
  "$VOK" a -q $bad "$WORK/bad.vok" -C "$WORK/in" docs/small.txt 2>"$WORK/err"
  rc=$?
  [ "$rc" = 2 ] || fail "$bad: exit code $rc, expected 2"
  grep -q "^vok: a: .*--ppm-\(order\|mem\)" "$WORK/err" || fail "$bad: $(cat "$WORK/err")"
  [ ! -e "$WORK/bad.vok" ] || fail "$bad: an archive was written"
done

[ "$failures" = 0 ] && echo "ppm end to end: all passed"
exit $((failures != 0))
