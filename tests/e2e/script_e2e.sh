#!/usr/bin/env bash
# End-to-end runs of self-extractors with scripts: vok sfx --script makes them, the real stub
# of this build runs them (voksfx natively, voksfx.exe under Wine), and the extracted tree,
# the programs the script started, the shortcuts, the remembered destinations and the exit
# code are checked.
#
#   script_e2e.sh CASE SYSTEM STUB VOK PROBE
#
# CASE: silent overwrite path tempmode tail shortcut delete savepath malformed docs
# SYSTEM is linux or win32. PROBE is tests/e2e/script_probe.cpp built for SYSTEM. For win32
# the programs run under $WINE in the prefix and on the display of the environment, and
# $UI_DRIVER answers the stub's error boxes. $DOCS is docs/script.md, whose examples the docs
# case runs. Exit code 77: skipped.
set -uo pipefail

CASE=$1 SYSTEM=$2 STUB_IN=$3 VOK=$4 PROBE_IN=$5
export TZ=UTC
WINE=${WINE:-wine}

source "$(dirname "$0")/e2e_lib.sh"
e2e_begin script-e2e
e2e_stub "$STUB_IN"

# The Linux stub's user folders are the test's own.
if [ "$SYSTEM" = linux ]; then
  export HOME=$WORK/home XDG_CONFIG_HOME=$WORK/home/.config XDG_DATA_HOME=$WORK/home/.local/share
  export XDG_DESKTOP_DIR=$WORK/home/Desktop TMPDIR=$WORK/tmp
  mkdir -p "$HOME" "$TMPDIR"
fi

script_path() { # a Linux path as a script names it: the core's backslashes, or Wine's Z:\...
  if [ "$SYSTEM" = win32 ]; then winepath -w "$1" 2>/dev/null; else echo "$1" | tr / '\\'; fi
}
crlf() { sed 's/$/\r/'; } # scripts are written with CR LF, as on Windows

# make_tree NAME [probe]: a fresh tree of files to pack: a.txt, sub/b.txt, and the probe program.
make_tree() {
  local dir=$WORK/tree-$1
  rm -rf "$dir"
  mkdir -p "$dir/sub"
  echo new >"$dir/a.txt"
  echo b >"$dir/sub/b.txt"
  if [ "${2:-}" = probe ]; then cp "$PROBE_IN" "$dir/probe$SUFFIX"; chmod 0755 "$dir/probe$SUFFIX"; fi
  echo "$dir"
}

# make_sfx OUT TREE SCRIPT: a self-extractor of everything in TREE (stored: the tests are about
# the script) with SCRIPT as its comment.
make_sfx() {
  local out=$1 dir=$2 script=$3 items=()
  while IFS= read -r -d '' item; do items+=("${item#./}"); done \
    < <(cd "$dir" && find . -mindepth 1 -maxdepth 1 -print0 | sort -z)
  rm -f "$out"
  if [ "$SYSTEM" = linux ]; then
    (cd "$dir" && "$VOK" sfx -q -m0 -o "$out" --stub "$STUB" --script "$script" "${items[@]}")
  else
    (cd "$dir" && "$WINE" "$VOK" sfx -q -m0 -o "$(to_windows "$out")" --stub "$(to_windows "$STUB")" \
      --script "$(to_windows "$script")" "${items[@]}")
  fi || { fail "vok sfx failed for $out"; return 1; }
}

expect_file() { # expect_file PATH CONTENT
  if [ ! -f "$1" ]; then fail "$1 is missing"; elif [ "$(cat "$1")" != "$2" ]; then
    fail "$1 holds '$(cat "$1")', expected '$2'"; fi
}
expect_line() { # expect_line FILE LINE: the probe wrote LINE (compared without CR)
  if ! tr -d '\r' <"$1" 2>/dev/null | grep -xF -- "$2" >/dev/null; then
    fail "$(basename "$1") has no line '$2'"
    sed 's/^/    /' "$1" 2>/dev/null
  fi
}
wait_done() { # wait_done FILE: until a probe that nobody waits for has finished
  local i
  for i in $(seq 200); do
    grep -q '^done' "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  fail "$(basename "$1") was never finished"
}
binary_has() { # binary_has FILE TEXT: TEXT in the file as ANSI or as UTF-16
  "${PYTHON:-python3}" -c 'import sys; d = open(sys.argv[1], "rb").read(); t = sys.argv[2]
sys.exit(0 if t.encode() in d or t.encode("utf-16-le") in d else 1)' "$1" "$2"
}
fresh() { rm -rf "${WORK:?}/$1"; mkdir -p "$WORK/$1"; echo "$WORK/$1"; }
# The probe's working folder as a Linux path.
probe_cwd() {
  local cwd
  cwd=$(tr -d '\r' <"$1" | sed -n 's/^cwd=//p' | head -1)
  if [ "$SYSTEM" = win32 ]; then winepath -u "$cwd" 2>/dev/null | sed 's:/$::'; else echo "$cwd"; fi
}

case_silent() {
  local dir dest
  dir=$(make_tree silent)
  printf 'Silent=1\nTitle=Hidden\n' | crlf >"$WORK/silent.txt"
  make_sfx "$WORK/silent$SUFFIX" "$dir" "$WORK/silent.txt" || return
  dest=$(fresh silent-out)
  if [ "$SYSTEM" = linux ]; then
    # With a terminal a shown dialog would ask for the folder; the hidden run asks nothing.
    LOG=$WORK/run.log
    (cd "$dest" && timeout 60 script -qec "$WORK/silent" /dev/null </dev/null >"$LOG" 2>&1)
    RC=$?
    grep -q "Destination folder" "$LOG" && fail "the hidden run showed its dialog"
  else
    # Nothing presses Install here: a dialog that waited would never end.
    run_sfx "$WORK/silent$SUFFIX" "$dest"
  fi
  expect_rc "Silent=1 without the switch" 0
  expect_file "$dest/a.txt" new
  expect_file "$dest/sub/b.txt" b
}

case_overwrite() {
  local dir value dest
  dir=$(make_tree overwrite)
  for value in 1 2; do
    printf 'Silent=1\nOverwrite=%s\n' "$value" | crlf >"$WORK/ow$value.txt"
    make_sfx "$WORK/ow$value$SUFFIX" "$dir" "$WORK/ow$value.txt" || return
    dest=$(fresh "ow$value-out")
    echo old >"$dest/a.txt"
    run_sfx "$WORK/ow$value$SUFFIX" "$dest"
    expect_rc "Overwrite=$value over an existing file" 0
    expect_file "$dest/a.txt" "$([ "$value" = 1 ] && echo new || echo old)"
    expect_file "$dest/sub/b.txt" b
  done
}

case_path() {
  local dir dest here
  dir=$(make_tree path)
  # A UTF-8 script beyond ASCII: vok stores it as UTF-16, each stub reads it in its code page.
  dest="$WORK/d$(printf '\xc3\xa9')st"
  printf 'Silent=1\nPath=%s\n' "$(script_path "$dest")" | crlf >"$WORK/path.txt"
  make_sfx "$WORK/path$SUFFIX" "$dir" "$WORK/path.txt" || return
  here=$(fresh elsewhere)
  run_sfx "$WORK/path$SUFFIX" "$here"
  expect_rc "Path= to a chosen folder" 0
  expect_file "$dest/a.txt" new
  [ -z "$(ls -A "$here")" ] || fail "something was extracted into the current folder"

  # vok lists the script as the stubs read it, and vok a stores one too.
  local listed
  if [ "$SYSTEM" = linux ]; then
    listed=$("$VOK" l -c "$WORK/path")
    echo "$listed" | grep -xF "Path=$(script_path "$dest")" >/dev/null || fail "vok l -c: $listed"
    (cd "$dir" && "$VOK" a -q --comment "$WORK/path.txt" "$WORK/commented.vok" a.txt) ||
      fail "vok a --comment failed"
    "$VOK" l -c "$WORK/commented.vok" | grep -xF "Silent=1" >/dev/null || fail "vok a --comment: no comment"
  else
    "$WINE" "$VOK" l -c "$(to_windows "$WORK/path.exe")" | tr -d '\r' | grep -xF "Silent=1" >/dev/null ||
      fail "vok l -c shows no script"
  fi

  printf 'Silent=1\nPath=.\\rel\\dir\n' | crlf >"$WORK/rel.txt"
  make_sfx "$WORK/rel$SUFFIX" "$dir" "$WORK/rel.txt" || return
  run_sfx "$WORK/rel$SUFFIX" "$here"
  expect_rc "Path=.\\rel\\dir" 0
  expect_file "$here/rel/dir/sub/b.txt" b
}

# The system's temporary folder as the Windows stub sees it, as a Linux path.
wine_temp() {
  winepath -u "$("$WINE" cmd /c echo %TEMP% 2>/dev/null | tr -d '\r')" 2>/dev/null | sed 's:/$::'
}

case_tempmode() {
  local dir temp out cwd
  dir=$(make_tree tempmode probe)
  out=$WORK/tempmode-probe.txt
  if [ "$SYSTEM" = linux ]; then temp=$TMPDIR; else temp=$(wine_temp); fi
  [ -d "$temp" ] || { fail "no temporary folder"; return; }
  # Names somebody prepared: a link to a folder outside, and a file.
  mkdir -p "$WORK/S"
  echo secret >"$WORK/S/s.txt"
  local planted=()
  for n in $(seq 0 9); do [ -e "$temp/VokSFX$n" ] || [ -L "$temp/VokSFX$n" ] || break; done
  ln -s "$WORK/S" "$temp/VokSFX$n"
  planted+=("$temp/VokSFX$n")
  echo x >"$temp/VokSFX$((n + 1))"
  planted+=("$temp/VokSFX$((n + 1))")
  printf 'TempMode\nSilent=1\nSetup=probe%s %s\n' "$SUFFIX" "$(to_windows "$out")" | crlf \
    >"$WORK/tempmode.txt"
  if [ "$SYSTEM" = linux ]; then
    # A second program leaves links to the folder outside in the temporary folder.
    printf '#!/bin/sh\nln -s "%s" inside-link\nln -s "%s/s.txt" inside-file\n' "$WORK/S" "$WORK/S" \
      >"$dir/links.sh"
    chmod 0755 "$dir/links.sh"
    printf 'Setup=links.sh\n' | crlf >>"$WORK/tempmode.txt"
  fi
  make_sfx "$WORK/tempmode$SUFFIX" "$dir" "$WORK/tempmode.txt" || return
  run_sfx "$WORK/tempmode$SUFFIX" "$(fresh tempmode-run)"
  expect_rc "TempMode with Setup" 0
  expect_line "$out" "file=a.txt"
  expect_line "$out" "file=sub"
  expect_line "$out" "done"
  cwd=$(probe_cwd "$out")
  case "$(basename "$cwd")" in
  VokSFX[0-9]*) ;;
  *) fail "Setup ran in $cwd, not in a temporary folder" ;;
  esac
  [ "$cwd" = "$temp/VokSFX$n" ] || [ "$cwd" = "$temp/VokSFX$((n + 1))" ] &&
    fail "Setup ran in a planted folder ($cwd)"
  [ -e "$cwd" ] && fail "the temporary folder $cwd was not removed"
  expect_file "$WORK/S/s.txt" secret
  [ -L "$temp/VokSFX$n" ] || fail "the planted link was removed"
  [ "$(cat "$temp/VokSFX$((n + 1))")" = x ] || fail "the planted file changed"
  rm -f "${planted[@]}"
}

case_tail() {
  local dir dest
  dir=$(make_tree tail)
  dest=$(fresh tail-out)
  # Presetup runs before extraction: its program must already be in the destination.
  cp "$PROBE_IN" "$dest/probe$SUFFIX"
  chmod 0755 "$dest/probe$SUFFIX"
  # The programs' own arguments are system paths.
  printf 'Presetup=probe%s %s\nSetup=probe%s %s\n' "$SUFFIX" "$(to_windows "$WORK/pre.txt")" \
    "$SUFFIX" "$(to_windows "$WORK/post.txt")" | crlf >"$WORK/tail.txt"
  make_sfx "$WORK/tail$SUFFIX" "$dir" "$WORK/tail.txt" || return
  run_sfx "$WORK/tail$SUFFIX" "$dest" /s extra "quoted arg"
  expect_rc "Presetup and Setup with a command-line tail" 0
  local file
  for file in "$WORK/pre.txt" "$WORK/post.txt"; do
    wait_done "$file"
    expect_line "$file" "arg=/s"
    expect_line "$file" "arg=extra"
    expect_line "$file" "arg=quoted arg"
    [ "$(probe_cwd "$file")" = "$dest" ] || fail "$(basename "$file"): ran in $(probe_cwd "$file")"
  done
  # Presetup ran, and was waited for, before anything was extracted; Setup after it all.
  tr -d '\r' <"$WORK/pre.txt" | grep -qx "file=a.txt" && fail "Presetup ran after extraction"
  expect_line "$WORK/post.txt" "file=a.txt"
}

case_shortcut() {
  local dir dest
  dir=$(make_tree shortcut probe)
  printf 'Silent=1\nShortcut=P,probe%s -min,Vendor\\App,My App,App\nShortcut=D,probe%s,,,OnDesk\nShortcut=T,probe%s\n' \
    "$SUFFIX" "$SUFFIX" "$SUFFIX" | crlf >"$WORK/shortcut.txt"
  make_sfx "$WORK/shortcut$SUFFIX" "$dir" "$WORK/shortcut.txt" || return
  dest=$(fresh shortcut-out)
  run_sfx "$WORK/shortcut$SUFFIX" "$dest"
  expect_rc "Shortcut" 0
  if [ "$SYSTEM" = linux ]; then
    local entry=$XDG_DATA_HOME/applications/Vendor/App/App.desktop
    [ -f "$entry" ] || { fail "no $entry"; return; }
    grep -qxF "Exec=\"$dest/probe\" \"-min\"" "$entry" || fail "App.desktop: wrong Exec"
    grep -qxF "Path=$dest" "$entry" || fail "App.desktop: wrong Path"
    grep -qxF "Comment=My App" "$entry" || fail "App.desktop: wrong Comment"
    [ -x "$entry" ] || fail "App.desktop is not executable"
    grep -qxF "Exec=\"$dest/probe\"" "$XDG_DESKTOP_DIR/OnDesk.desktop" || fail "no desktop entry"
    [ -f "$XDG_CONFIG_HOME/autostart/probe.desktop" ] || fail "no autostart entry"
    # The desktop entry really starts the program.
    local exec
    exec=$(sed -n 's/^Exec=//p' "$entry" | sed 's/"//g')
    (cd "$dest" && ${exec%% *} "$WORK/launched.txt" ${exec#* })
    expect_line "$WORK/launched.txt" "arg=-min"
  else
    local user=$WINEPREFIX/drive_c/users/$(id -un) link
    link=$(find "$user" -path '*Programs/Vendor/App/App.lnk' 2>/dev/null | head -1)
    [ -n "$link" ] || { fail "no App.lnk in the programs menu"; find "$user" -name '*.lnk'; return; }
    binary_has "$link" probe.exe || fail "App.lnk does not name probe.exe"
    binary_has "$link" -min || fail "App.lnk has no arguments"
    [ -f "$user/Desktop/OnDesk.lnk" ] || fail "no OnDesk.lnk on the desktop"
    [ -n "$(find "$user" -ipath '*startup/probe.exe.lnk' 2>/dev/null)" ] || fail "no startup link"
  fi
}

case_delete() {
  local dir dest
  dir=$(make_tree delete)
  printf 'Silent=1\nOverwrite=1\nDelete=*.tmp\n' | crlf >"$WORK/delete.txt"
  make_sfx "$WORK/delete$SUFFIX" "$dir" "$WORK/delete.txt" || return
  dest=$(fresh delete-out)
  echo old >"$dest/old.tmp"
  echo keep >"$dest/keep.txt"
  mkdir -p "$dest/sub" && echo x >"$dest/sub/x.tmp"
  run_sfx "$WORK/delete$SUFFIX" "$dest"
  expect_rc "Delete=*.tmp" 0
  [ -e "$dest/old.tmp" ] && fail "old.tmp was not deleted"
  expect_file "$dest/keep.txt" keep
  expect_file "$dest/sub/x.tmp" x
  expect_file "$dest/a.txt" new

  # Everything, with links to a folder outside: the links go, what they point at stays.
  mkdir -p "$WORK/S/inner" && echo secret >"$WORK/S/s.txt" && echo deep >"$WORK/S/inner/d.txt"
  chmod 0444 "$WORK/S/s.txt"
  printf 'Silent=1\nDelete=*\nDelete=..\\*\n' | crlf >"$WORK/all.txt"
  make_sfx "$WORK/all$SUFFIX" "$dir" "$WORK/all.txt" || return
  dest=$(fresh sentinel/all-out)
  echo keep >"$WORK/sentinel/beside.txt"
  echo old >"$dest/old.txt"
  ln -s "$WORK/S" "$dest/folder-link"
  ln -s "$WORK/S/s.txt" "$dest/file-link"
  run_sfx "$WORK/all$SUFFIX" "$dest"
  expect_rc "Delete=* with links" 0
  expect_file "$WORK/S/s.txt" secret
  expect_file "$WORK/S/inner/d.txt" deep
  [ "$(stat -c %a "$WORK/S/s.txt")" = 444 ] || fail "the link's target lost its read-only mode"
  expect_file "$WORK/sentinel/beside.txt" keep
  # Windows removes links as themselves; Wine's deletion would act on their targets, so the
  # Windows stub leaves Unix links in place there.
  local left="a.txt sub "
  [ "$SYSTEM" = win32 ] && left="a.txt file-link folder-link sub "
  [ "$(ls -A "$dest" | tr '\n' ' ')" = "$left" ] || fail "Delete=* left $(ls -A "$dest" | tr '\n' ' ')"
  expect_file "$dest/a.txt" new

  # At the root of a file system, a wildcard stops at the first folder it meets.
  if [ "$SYSTEM" = linux ] && unshare -rm true 2>/dev/null; then
    mkdir -p "$WORK/mnt"
    printf 'Silent=1\nOverwrite=1\nDelete=*\n' | crlf >"$WORK/root.txt"
    make_sfx "$WORK/root" "$dir" "$WORK/root.txt" || return
    unshare -rm bash -c '
      mount -t tmpfs none "$1" || exit 1
      mkdir "$1/folder" && echo in >"$1/folder/in.txt"
      cd "$1" && setsid -w timeout 60 "$2" </dev/null >/dev/null 2>&1
      echo "rc=$?" >"$3"
      [ -f "$1/folder/in.txt" ] && echo kept >>"$3"
      [ -f "$1/a.txt" ] && echo extracted >>"$3"
      true' _ "$WORK/mnt" "$WORK/root" "$WORK/root-result.txt"
    expect_line "$WORK/root-result.txt" "rc=0"
    expect_line "$WORK/root-result.txt" "kept"
    expect_line "$WORK/root-result.txt" "extracted"
  fi
}

case_savepath() {
  local dir first second name
  dir=$(make_tree savepath)
  first=$WORK/first
  second=$WORK/second
  printf 'Silent=1\nSavePath\nPath=%s\n' "$(script_path "$first")" | crlf >"$WORK/save.txt"
  make_sfx "$WORK/save$SUFFIX" "$dir" "$WORK/save.txt" || return
  run_sfx "$WORK/save$SUFFIX" "$(fresh save-run)"
  expect_rc "SavePath, first run" 0
  expect_file "$first/a.txt" new
  name=$(script_path "$first" | tr ':\\/' '%%%')
  # The user chose another folder the first time: the next run starts there.
  if [ "$SYSTEM" = linux ]; then
    local file=$XDG_CONFIG_HOME/vexlor-sfx/saved-paths
    grep -qxF "$name"$'\t'"$first" "$file" || { fail "saved-paths lacks the destination"; cat "$file"; }
    printf '%s\t%s\n' "$name" "$second" >"$file"
  else
    "$WINE" reg query 'HKCU\Software\Vexlor SFX' /v "$name" 2>/dev/null | tr -d '\r' |
      grep -qF "$(to_windows "$first")" || fail "the registry lacks the destination"
    "$WINE" reg add 'HKCU\Software\Vexlor SFX' /v "$name" /d "$(to_windows "$second")" /f \
      >/dev/null 2>&1 || fail "reg add failed"
  fi
  rm -rf "$first"
  run_sfx "$WORK/save$SUFFIX" "$(fresh save-run)"
  expect_rc "SavePath, second run" 0
  expect_file "$second/a.txt" new
  [ -e "$first" ] && fail "the second run used the script's Path"
  [ "$SYSTEM" = win32 ] && "$WINE" reg delete 'HKCU\Software\Vexlor SFX' /v "$name" /f >/dev/null 2>&1
}

case_malformed() {
  local dir dest
  dir=$(make_tree malformed)
  {
    printf 'Silent=1\n'
    printf 'Title="unbalanced\n'
    printf 'Text="a,"b\n'
    printf 'Shortcut="D,"""\n'
    printf 'Setup="\n'
    printf '=\n'
    printf 'no keyword at all\n'
    printf 'Title=%s\n' "$(head -c 5000 /dev/zero | tr '\0' x)"
    printf 'Title=t\rOverwrite=1\n'
    printf 'Text\n{\nblock without its closing brace\nSilent=1\n'
  } >"$WORK/malformed.txt"
  make_sfx "$WORK/malformed$SUFFIX" "$dir" "$WORK/malformed.txt" || return
  dest=$(fresh malformed-out)
  echo old >"$dest/a.txt"
  run_sfx "$WORK/malformed$SUFFIX" "$dest" /s
  expect_rc "a malformed script" 0
  # A lone CR ends the Title line without taking the first letter of Overwrite.
  expect_file "$dest/a.txt" new
  expect_file "$dest/sub/b.txt" b
  [ "$(ls -A "$dest" | tr '\n' ' ')" = "a.txt sub " ] || fail "unexpected files: $(ls -A "$dest")"
}

# The examples of docs/script.md: each "<!-- example: NAME -->" comment is followed by a fenced
# block with the script. Each runs as written; what it must do is checked below by NAME.
example() { # example NAME: writes the script of example NAME to $WORK/NAME.txt
  "${PYTHON:-python3}" - "$DOCS" "$1" >"$WORK/$1.txt" <<'EOF'
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
m = re.search(r"<!-- example: %s -->\s*```[a-z]*\n(.*?)```" % re.escape(sys.argv[2]), text, re.S)
if not m:
    sys.exit("no example " + sys.argv[2])
sys.stdout.write(m.group(1).replace("\n", "\r\n"))
EOF
}

case_docs() {
  [ -f "${DOCS:-}" ] || { fail "no docs at ${DOCS:-}"; return; }
  local names
  names=$(grep -o '<!-- example: [a-z-]* -->' "$DOCS" | sed 's/<!-- example: \(.*\) -->/\1/')
  [ -n "$names" ] || { fail "docs/script.md has no examples"; return; }
  local program_files
  # Program files: the scratch prefix's C:\Program Files, or ~/.local/opt of a user who is
  # not root (the run is moved to nobody when the tests run as root).
  if [ "$SYSTEM" = linux ]; then
    AS=""
    if [ "$(id -u)" = 0 ]; then
      AS="setpriv --reuid=65534 --regid=65534 --clear-groups"
      chmod 0755 "$WORK"
      chmod -R a+rwX "$WORK/home" "$WORK/tmp"
    fi
    program_files=$HOME/.local/opt
  else
    program_files=$(winepath -u 'C:\Program Files' 2>/dev/null | sed 's:/$::')
  fi
  local name dir dest
  for name in $names; do
    example "$name" || { fail "cannot read example $name"; continue; }
    dir=$(make_tree "docs-$name" probe)
    cp "$dir/probe$SUFFIX" "$dir/setup.exe"
    cp "$dir/probe$SUFFIX" "$dir/app.exe"
    chmod -R a+rX "$dir"
    make_sfx "$WORK/$name$SUFFIX" "$dir" "$WORK/$name.txt" || continue
    chmod a+rx "$WORK/$name$SUFFIX"
    dest=$(fresh "docs-$name-run")
    chmod 0777 "$dest"
    # Each example installs afresh (a Wine prefix may hold an earlier run's installation).
    rm -rf "$program_files/Example Co"
    case "$name" in
    silent-install)
      run_sfx "$WORK/$name$SUFFIX" "$dest"
      expect_rc "example $name" 0
      expect_file "$program_files/Example Co/Tool/a.txt" new
      ;;
    temporary-setup)
      # setup.exe (the probe) writes its record where VEXLOR_PROBE_LOG says.
      local record=$HOME/setup-record.txt
      rm -f "$record"
      export VEXLOR_PROBE_LOG
      VEXLOR_PROBE_LOG=$(to_windows "$record")
      run_sfx "$WORK/$name$SUFFIX" "$dest"
      unset VEXLOR_PROBE_LOG
      expect_rc "example $name" 0
      [ -f "$record" ] || { fail "example $name: setup.exe did not run"; continue; }
      expect_line "$record" "file=a.txt"
      expect_line "$record" "arg=/quiet"
      [ -e "$(probe_cwd "$record")" ] && fail "example $name: the temporary folder is still there"
      ;;
    shortcuts)
      run_sfx "$WORK/$name$SUFFIX" "$dest"
      expect_rc "example $name" 0
      expect_file "$program_files/Example Co/Viewer/a.txt" new
      if [ "$SYSTEM" = linux ]; then
        [ -f "$XDG_DESKTOP_DIR/Example Viewer.desktop" ] || fail "example $name: no desktop entry"
        [ -f "$XDG_DATA_HOME/applications/Example Co/Example Viewer.desktop" ] ||
          fail "example $name: no menu entry"
      else
        [ -f "$WINEPREFIX/drive_c/users/$(id -un)/Desktop/Example Viewer.lnk" ] ||
          fail "example $name: no desktop link"
      fi
      ;;
    licence)
      # Hidden runs show no licence; the licence texts are checked by the unit tests.
      run_sfx "$WORK/$name$SUFFIX" "$dest" /s
      expect_rc "example $name" 0
      expect_file "$program_files/Example Co/Licensed/a.txt" new
      ;;
    update)
      mkdir -p "$program_files/Example Co/Tool"
      echo old >"$program_files/Example Co/Tool/a.txt"
      echo stale >"$program_files/Example Co/Tool/cache.tmp"
      chmod -R a+rwX "$program_files" 2>/dev/null
      run_sfx "$WORK/$name$SUFFIX" "$dest"
      expect_rc "example $name" 0
      expect_file "$program_files/Example Co/Tool/a.txt" new
      [ -e "$program_files/Example Co/Tool/cache.tmp" ] && fail "example $name: cache.tmp is still there"
      ;;
    *) fail "example $name has no check in script_e2e.sh" ;;
    esac
  done
  AS=""
}

case "$CASE" in
silent | overwrite | path | tempmode | tail | shortcut | delete | savepath | malformed | docs)
  "case_$CASE" ;;
*) echo "unknown case $CASE"; exit 2 ;;
esac

e2e_finish "script $CASE ($SYSTEM)"
