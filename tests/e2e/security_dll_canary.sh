#!/usr/bin/env bash
# Library planting under Wine: copies of a canary library, named after the system libraries
# that planted-DLL attacks use, lie beside the Windows stub in a scratch folder, and Wine is told
# to prefer such a native copy over its own (WINEDLLOVERRIDES n,b). The stub runs in every mode;
# a marker written by a canary's DllMain means a library was taken from the stub's folder.
#
#   security_dll_canary.sh STUB VOK PROBE CANARY
#
# $WINE runs the programs; $UI_DRIVER (e2e_ui_driver), $MESSAGES_DRIVER (e2e_messages_driver)
# and $PASSWORD_DRIVER (e2e_password_driver) answer the stub's dialogs on the display of the
# environment. Exit code 77: skipped (no display).
#
# Positive control first: security_probe loads every canary by its bare name with the default
# search order, and each must fire; otherwise the stub's silence would prove nothing.
#
# Wine's own user32 imports version.dll and loads uxtheme.dll by name while the process starts,
# before the stub's first instruction, so no program can keep those two from the program
# folder under Wine (on Windows user32 is a known library and does neither). For the stub's runs
# those two keep Wine's usual order; the control still shows that they would be caught.
set -uo pipefail

STUB_IN=$1 VOK=$2 PROBE=$3 CANARY=$4
WINE=${WINE:-wine}
if [ -z "${DISPLAY:-}" ]; then
  echo "SKIP: no display for the Windows stub"
  exit 77
fi

WORK=$(mktemp -d "${TMPDIR:-/tmp}/vexlor-canary.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
to_windows() { winepath -w "$1" 2>/dev/null; }

NAMES="riched20 riched32 comctl32 uxtheme version dwmapi cryptbase propsys urlmon ieframe oleacc userenv msimg32"
WINE_STARTUP_NAMES="version uxtheme"
APP=$WORK/app
MARKS=$WORK/markers
mkdir -p "$APP" "$MARKS" "$WORK/tree"
for name in $NAMES; do cp "$CANARY" "$APP/$name.dll"; done
cp "$PROBE" "$APP/security_probe.exe"
export VEXLOR_CANARY_DIR
VEXLOR_CANARY_DIR=$(to_windows "$MARKS")
BASE_OVERRIDES=${WINEDLLOVERRIDES:-}

overrides() { # overrides NAME...: Wine prefers the native library for these names
  local list="" name
  for name in "$@"; do list="$list$name,"; done
  echo "${BASE_OVERRIDES:+$BASE_OVERRIDES;}${list%,}=n,b"
}

markers() { # the markers written since the last call, one "name: content" a line
  local m
  for m in "$MARKS"/*.marker; do
    [ -e "$m" ] || continue
    echo "$(basename "$m" .marker): $(tr -d '\r' <"$m")"
    rm -f "$m"
  done
}

# The positive control.
load_args=()
for name in $NAMES; do load_args+=("$name.dll"); done
# shellcheck disable=SC2086 # a list of names
(cd "$APP" && WINEDLLOVERRIDES=$(overrides $NAMES) timeout 60 "$WINE" security_probe.exe load \
  "${load_args[@]}" >"$WORK/control.log" 2>&1)
fired=$(markers)
for name in $NAMES; do
  if echo "$fired" | grep "^$name.dll: dynamic .*security_probe.exe" >/dev/null; then
    echo "ok: control: $name.dll was taken from the program folder"
  else
    fail "control: no marker from $name.dll (the test set-up does not work)"
  fi
done

STUB_NAMES=""
for name in $NAMES; do
  case " $WINE_STARTUP_NAMES " in *" $name "*) ;; *) STUB_NAMES="$STUB_NAMES $name" ;; esac
done
# shellcheck disable=SC2086 # a list of names
STUB_OVERRIDES=$(overrides $STUB_NAMES)

# The self-extractors: a plain one, scripts, and an encrypted one.
echo hello >"$WORK/tree/a.txt"
cp "$PROBE" "$WORK/tree/security_probe.exe"
make_sfx() { # make_sfx NAME [VOK OPTIONS...]
  local name=$1
  shift
  (cd "$WORK/tree" && WINEDLLOVERRIDES=$BASE_OVERRIDES "$WINE" "$VOK" sfx -q -m0 \
    -o "$(to_windows "$APP/$name.exe")" --stub "$(to_windows "$STUB_IN")" "$@" \
    a.txt security_probe.exe) >/dev/null 2>&1 || fail "vok sfx failed for $name"
}
printf 'Silent=1\r\nPath=%s\r\nOverwrite=1\r\n' "$(to_windows "$WORK/out")" >"$WORK/silent.txt"
printf 'TempMode\r\nSilent=1\r\nSetup=security_probe.exe load\r\n' >"$WORK/tempmode.txt"
printf 'Text\r\n{\r\n<b>Welcome</b> to the canary.\r\n}\r\nLicense=Licence\r\n{\r\nTerms.\r\n}\r\n' \
  >"$WORK/texts.txt"
make_sfx plain
make_sfx scripted --script "$(to_windows "$WORK/silent.txt")"
make_sfx tempmode --script "$(to_windows "$WORK/tempmode.txt")"
make_sfx texts --script "$(to_windows "$WORK/texts.txt")"
make_sfx encrypted -psecret

# run_mode WHAT EXPECTED_RC PROGRAM ARGS... with the drivers in $DRIVERS ("dismiss", "press",
# "messages", "password"); checks the exit code, the extracted file and that nothing fired.
run_mode() {
  local what=$1 expected=$2 program=$3
  shift 3
  local out=$WORK/out marker=$WORK/ended pids=() driver
  rm -rf "$out" "$marker" && mkdir -p "$out"
  (cd "$out" && WINEDLLOVERRIDES=$STUB_OVERRIDES timeout 150 "$WINE" "$APP/$program" "$@" \
    </dev/null >"$WORK/stub.log" 2>&1) &
  local stub=$!
  for driver in $DRIVERS; do
    case $driver in
    dismiss) "$WINE" "$UI_DRIVER" dismiss "$(to_windows "$marker")" 150000 ;;
    press) "$WINE" "$UI_DRIVER" press 1 150000 ;;
    # It stops only at its time limit once the dialog has gone: a short one.
    messages) "$WINE" "$MESSAGES_DRIVER" 30000 "$(to_windows "$WORK/dialog.log")" ;;
    password) "$WINE" "$PASSWORD_DRIVER" secret "$(to_windows "$marker")" 150000 \
      "$(to_windows "$WORK/password.log")" ;;
    esac >/dev/null 2>&1 &
    pids+=($!)
  done
  wait "$stub"
  local rc=$?
  touch "$marker"
  for driver in "${pids[@]}"; do wait "$driver"; done
  if [ "$rc" != "$expected" ]; then
    fail "$what: exit code $rc, expected $expected"
    sed 's/^/    /' "$WORK/stub.log"
  fi
  [ "$what" = tempmode ] || [ "$(tr -d '\r' 2>/dev/null <"$out/a.txt")" = hello ] ||
    fail "$what: a.txt was not extracted"
  local planted
  planted=$(markers)
  if [ -n "$planted" ]; then
    fail "$what: a library was loaded from the stub's folder:"
    echo "$planted" | sed 's/^/    /'
  else
    echo "ok: $what: no library from the stub's folder"
  fi
}

DRIVERS="dismiss" run_mode silent 0 plain.exe /s
DRIVERS="press dismiss" run_mode interactive 0 plain.exe
DRIVERS="dismiss" run_mode script 0 scripted.exe
DRIVERS="dismiss" run_mode tempmode 0 tempmode.exe
DRIVERS="password" run_mode password 0 encrypted.exe /s
DRIVERS="messages dismiss" run_mode licence-and-text 0 texts.exe

# The manifest of the stub as built: common controls 6.0, and no elevation by installer
# detection (a self-extractor is often named setup.exe).
manifest=$(cd "$APP" && WINEDLLOVERRIDES=$BASE_OVERRIDES "$WINE" security_probe.exe manifest \
  "$(to_windows "$STUB_IN")" 2>/dev/null | tr -d '\r' | tr -s ' \n' ' ')
echo "$manifest" | grep 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' >/dev/null ||
  fail "the stub's manifest does not ask for common controls 6.0"
echo "$manifest" | grep '<requestedExecutionLevel level="asInvoker"' >/dev/null ||
  fail "the stub's manifest does not say asInvoker"
if [ "$failures" = 0 ]; then echo "ok: the stub's manifest asks for common controls 6.0 and asInvoker"; fi

if [ "$failures" != 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all canary checks passed"
