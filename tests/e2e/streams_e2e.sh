#!/usr/bin/env bash
# End-to-end runs of the "ACL" and "STM" sub-blocks through a real stub.
#
#   streams_e2e.sh SYSTEM STUB ROOT [VOK]
#
# SYSTEM is linux or win32; the work folder is made under ROOT (a build folder: /tmp may have
# no user extended attributes). win32: each case runs under $WINE with Wine reporting an NT
# version and then Windows 98 (both self-extractors are named voksfx.exe, the name Wine keys
# its per-program version by); $UI_DRIVER answers the stub's boxes. linux: streams become
# "user." extended attributes, descriptors are read past; with VOK, attributes that vok
# stored are restored by the stub.
# Exit code 77: skipped (no display, no extended attributes, or a stub too large to carry).
set -uo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
SYSTEM=$1 STUB_IN=$2 ROOT=$(realpath -m "$3") VOK=${4:+$(realpath "$4")}
export TZ=UTC
WINE=${WINE:-wine}
PY=${PYTHON:-python3}
# The entries' time in craft.py.
ENTRY_TIME="2025-06-15 12:30:00"

mkdir -p "$ROOT"
source "$HERE/e2e_lib.sh"
e2e_begin streams-e2e "$ROOT"
VERSION_KEY='HKCU\Software\Wine\AppDefaults\voksfx.exe'
e2e_cleanup() {
  [ "$SYSTEM" = win32 ] && "$WINE" reg delete "$VERSION_KEY" /v Version /f >/dev/null 2>&1
}

e2e_stub "$STUB_IN"
if [ "$SYSTEM" = linux ]; then
  probe=$WORK/probe
  : >"$probe"
  if ! setfattr -n user.probe -v 1 "$probe" 2>/dev/null; then
    echo "SKIP: the file system of $ROOT keeps no user extended attributes (or setfattr is missing)"
    exit 77
  fi
  rm -f "$probe"
fi

crafted() { # CASE: the case's self-extractor, always named voksfx(.exe)
  local dir=$WORK/sfx/$1 name=voksfx
  [ "$SYSTEM" = win32 ] && name=voksfx.exe
  mkdir -p "$dir"
  "$PY" "$HERE/streams_craft.py" "$1" "$STUB" "$dir/$name" || exit 1
  echo "$dir/$name"
}

fresh() { rm -rf "${WORK:?}/$1"; mkdir -p "$WORK/$1"; echo "$WORK/$1"; }

expect_content() { # FILE TEXT WHAT
  if [ "$(cat "$1" 2>/dev/null)" = "$2" ]; then ok "$3"; else fail "$3 (${1##*/}: '$(cat "$1" 2>&1)')"; fi
}
expect_absent() { # FILE WHAT
  if [ -e "$1" ]; then fail "$2 (${1##*/} exists)"; else ok "$2"; fi
}
expect_mode() { # FILE MODE WHAT  (as ls shows the permission bits)
  local mode
  mode=$(stat -c %A "$1" 2>/dev/null)
  if [ "${mode:1}" = "$2" ]; then ok "$3"; else fail "$3 (${1##*/} is $mode)"; fi
}
expect_entry_time() { # FILE WHAT
  if [ "$(date -u -r "$1" '+%Y-%m-%d %H:%M:%S' 2>/dev/null)" = "$ENTRY_TIME" ]; then ok "$2"
  else fail "$2 (${1##*/}: $(date -u -r "$1" 2>&1))"; fi
}
expect_attribute() { # FILE NAME VALUE WHAT
  if [ "$(getfattr --only-values -n "$2" "$1" 2>/dev/null)" = "$3" ]; then ok "$4"
  else fail "$4 (${1##*/}: $(getfattr -d "$1" 2>&1 | tr '\n' ' '))"; fi
}
expect_no_attributes() { # FILE WHAT
  if [ -z "$(getfattr -d "$1" 2>/dev/null)" ]; then ok "$2"; else fail "$2 ($(getfattr -d "$1" | tr '\n' ' '))"; fi
}

# The cases where the stub applies the sub-blocks: Wine reporting an NT version, and Linux.
cases_applied() {
  local d sentinel before after
  d=$(fresh streams); run_sfx "$(crafted streams)" "$d" /s
  expect_rc "streams of a plain, a one-letter and a read-only file" 0
  if [ "$SYSTEM" = win32 ]; then
    # Wine keeps a stream as a separate file of the stream path's name.
    expect_content "$d/data.txt:note" hello "a stream is written beside its host"
    expect_content "$d/data.txt:second:\$DATA" typed "a stream named with its type"
    expect_content "$d/a:s" "for a" "the one-letter host's stream (written as .\\a:s)"
    expect_content "$d/ro.txt:s" "kept read-only" "the read-only host's stream"
  else
    expect_attribute "$d/data.txt" user.note hello "a stream becomes a user attribute"
    expect_attribute "$d/data.txt" user.second typed "a stream named with its type"
    expect_attribute "$d/a" user.s "for a" "the one-letter host's stream"
    expect_attribute "$d/ro.txt" user.s "kept read-only" "the read-only host's stream"
  fi
  expect_content "$d/data.txt" "main data" "the host's own data"
  expect_mode "$d/ro.txt" "r--r--r--" "the read-only host stays read-only"
  expect_entry_time "$d/ro.txt" "the read-only host keeps its time"

  d=$(fresh security); run_sfx "$(crafted security)" "$d" /s
  if [ "$SYSTEM" = win32 ]; then
    # Wine maps the list (Everyone may read) onto the mode bits, and refuses a descriptor
    # without the owner it is asked to set: a warning.
    expect_rc "descriptors are set (one refused by the system)" 1
    expect_mode "$d/readable.txt" "r--r--r--" "the descriptor reached the file"
  else
    expect_rc "descriptors are read past" 0
    expect_mode "$d/readable.txt" "rw-r--r--" "the descriptor left the file alone"
  fi

  d=$(fresh bad-security); run_sfx "$(crafted bad-security)" "$d" /s
  if [ "$SYSTEM" = win32 ]; then
    expect_rc "a malformed descriptor is a warning" 1
  else
    expect_rc "a malformed descriptor is read past" 0
  fi
  [ -f "$d/after.txt" ] || fail "the entry after the malformed descriptor is missing"

  d=$(fresh too-long); run_sfx "$(crafted too-long)" "$d" /s
  expect_rc "a stream path of 1026 units" 3
  # (The Windows stub's log is not readable from here; the unit tests check it there.)
  if [ "$SYSTEM" = linux ]; then
    if grep -v '^Extracting ' "$LOG" | grep . >/dev/null; then fail "the too-long stream path gave a message"
    else ok "the too-long stream path gave no message"; fi
  fi
  if [ -n "$(find "$d" -name '*:s*')" ]; then fail "a stream of the too-long path was written"; fi
  [ -f "$d/after.txt" ] || fail "the entry after the too-long stream is missing"

  d=$(fresh blocked); mkdir "$d/host.txt:s"; run_sfx "$(crafted blocked)" "$d" /s
  if [ "$SYSTEM" = win32 ]; then
    # Wine opens the folder in the way for the stream "host.txt:s", and fails.
    expect_rc "a stream that cannot be created" 9
  else
    expect_rc "a folder of a stream's Windows name is nothing here" 0
    expect_attribute "$d/host.txt" user.s blocked "the stream still became an attribute"
  fi
  expect_mode "$d/host.txt" "r--r--r--" "the blocked stream's host keeps its read-only state"
  expect_entry_time "$d/host.txt" "the blocked stream's host keeps its time"
  [ -f "$d/after.txt" ] || fail "the entry after the blocked stream is missing"

  # The destination lies inside a sentinel folder whose tree must not change.
  sentinel=$(fresh sentinel); mkdir -p "$sentinel/a/b/dest"
  before=$(cd "$sentinel" && find . | grep -v '^./a/b/dest/' | sort)
  run_sfx "$(crafted hostile)" "$sentinel/a/b/dest" /s
  expect_rc "hostile stream names" 3
  after=$(cd "$sentinel" && find . | grep -v '^./a/b/dest/' | sort)
  [ "$before" = "$after" ] || fail "a stream was written outside the destination: $after"
  after=$(cd "$sentinel/a/b/dest" && find . | sort | tr '\n' ' ')
  [ "$after" = ". ./deep ./deep/er ./deep/er/x " ] || fail "hostile names left: $after"
  [ "$SYSTEM" = linux ] && expect_no_attributes "$sentinel/a/b/dest/deep/er/x" "hostile names give no attribute"
}

# Wine reporting Windows 98: both kinds are read past without any effect.
cases_consumer_line() {
  local d c
  "$WINE" reg add "$VERSION_KEY" /v Version /d win98 /f >/dev/null 2>&1 ||
    { fail "cannot set the Windows version for voksfx.exe"; return; }
  d=$(fresh 9x-streams); run_sfx "$(crafted streams)" "$d" /s
  expect_rc "Windows 98: streams" 0
  [ -z "$(find "$d" -name '*:*')" ] || fail "Windows 98: a stream was written"
  expect_mode "$d/ro.txt" "r--r--r--" "Windows 98: the read-only file"
  d=$(fresh 9x-security); run_sfx "$(crafted security)" "$d" /s
  expect_rc "Windows 98: descriptors" 0
  expect_mode "$d/readable.txt" "rw-r--r--" "Windows 98: the descriptor left the file alone"
  # (A host deeper than 260 characters cannot be made with the narrow calls of this line.)
  for c in bad-security hostile; do
    d=$(fresh "9x-$c"); run_sfx "$(crafted "$c")" "$d" /s
    expect_rc "Windows 98: $c" 0
  done
  d=$(fresh 9x-blocked); mkdir "$d/host.txt:s"; run_sfx "$(crafted blocked)" "$d" /s
  expect_rc "Windows 98: the stream in the way is never tried" 0
  "$WINE" reg delete "$VERSION_KEY" /v Version /f >/dev/null 2>&1
}

# Linux: the extended attributes vok a stores come back from voksfx.
case_vok_roundtrip() {
  local tree=$WORK/tree out sfx
  mkdir -p "$tree/dir"
  echo text >"$tree/a.txt"
  echo b >"$tree/b"
  echo plain >"$tree/none.txt"
  setfattr -n user.color -v blue "$tree/a.txt"
  setfattr -n user.bin -v 0x00ff0a10 "$tree/a.txt"
  setfattr -n user.Zone.Identifier -v "[ZoneTransfer]" "$tree/b"
  setfattr -n user.tag -v folder "$tree/dir"
  "$PY" "$HERE/streams_craft.py" descriptor good "$WORK/descriptor.bin" || exit 1
  (cd "$tree" && "$VOK" a -q --streams --security-file "$WORK/descriptor.bin" "$WORK/attrs.vok" \
    a.txt b none.txt dir) || { fail "vok a --streams failed"; return; }
  # The stub finds the archive after itself.
  sfx=$WORK/attrs.sfx
  cat "$STUB" "$WORK/attrs.vok" >"$sfx" && chmod +x "$sfx"
  out=$(fresh roundtrip); run_sfx "$sfx" "$out" /s
  expect_rc "vok a --streams, then voksfx" 0
  for f in a.txt b none.txt dir; do
    if [ "$(cd "$tree" && getfattr -d -e hex "$f")" = "$(cd "$out" && getfattr -d -e hex "$f")" ]; then
      ok "the attributes of $f came back"
    else
      fail "the attributes of $f differ: $(cd "$out" && getfattr -d -e hex "$f" | tr '\n' ' ')"
    fi
  done
  "$VOK" l "$WORK/attrs.vok" >/dev/null || fail "vok l of the archive with sub-blocks"

  # The same through vok sfx, with a compressed solid archive.
  sfx=$WORK/attrs2.sfx
  (cd "$tree" && "$VOK" sfx -q -o "$sfx" --stub "$STUB" -m5 -s --streams a.txt b) ||
    { fail "vok sfx --streams failed"; return; }
  out=$(fresh roundtrip2); run_sfx "$sfx" "$out" /s
  expect_rc "vok sfx --streams -m5 -s, then voksfx" 0
  expect_attribute "$out/a.txt" user.color blue "an attribute through vok sfx"
}

cases_applied
if [ "$SYSTEM" = win32 ]; then
  cases_consumer_line
elif [ -n "$VOK" ]; then
  case_vok_roundtrip
fi

e2e_finish "streams ($SYSTEM)"
