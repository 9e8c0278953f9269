# Source this: a scratch 32-bit Wine prefix and HOME of our own for one test run.
: "${WT:=$(mktemp -d "${TMPDIR:-/tmp}/wintest.XXXXXX")}"; export WT
export WINEPREFIX="$WT/prefix" WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=d;mshtml=d;winemenubuilder.exe=d"
export HOME="$WT/home"; mkdir -p "$HOME"

wine_init() {
  wineboot -i >/dev/null 2>&1 || return 1
  local u="$WINEPREFIX/drive_c/users/$(id -un)"
  for d in Desktop Documents Downloads Music Pictures Videos; do
    if [ -L "$u/$d" ]; then rm "$u/$d" && mkdir "$u/$d"; fi
  done
  cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
  wine reg add 'HKCR\.txt' /ve /d txtfile /f >/dev/null 2>&1
  wineserver -w
}

wine_done() {
  wineserver -k 2>/dev/null || true
}
