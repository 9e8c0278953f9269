// The Windows stub's entry point.
#include "driver/sfx_main.h"

#include <windows.h>

namespace {

// Before anything is loaded: a library is never taken from the stub's own folder (a
// downloaded installer's folder may hold planted DLLs). The call exists from Windows 8 and in
// updated Windows 7; it is looked up so that the stub still starts where it is missing, and
// there at least the current folder leaves the search path.
void RestrictLibraryLoading() {
  const HMODULE Kernel = GetModuleHandleA("kernel32.dll");
  if (Kernel == nullptr) return;
  using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
  using SetDllDirectoryFn = BOOL(WINAPI*)(LPCSTR);
  const auto SetDefault = reinterpret_cast<SetDefaultDllDirectoriesFn>(
      reinterpret_cast<void*>(GetProcAddress(Kernel, "SetDefaultDllDirectories")));
  if (SetDefault != nullptr && SetDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) return;
  const auto SetDirectory = reinterpret_cast<SetDllDirectoryFn>(
      reinterpret_cast<void*>(GetProcAddress(Kernel, "SetDllDirectoryA")));
  if (SetDirectory != nullptr) SetDirectory("");
}

// The theming library fetches msimg32 through a delayed import when the first dialog is drawn,
// and not every loader resolves those with the search order set above (Wine's does not, and
// systems without SetDefaultDllDirectories still search the program's folder). Loaded now by
// its full path in the system folder, the later request by name finds it already loaded.
void PreloadDelayedSystemLibraries() {
  char Path[MAX_PATH];
  const UINT Length = GetSystemDirectoryA(Path, MAX_PATH);
  constexpr char NAME[] = "\\msimg32.dll";
  if (Length == 0 || Length + sizeof NAME > MAX_PATH) return;
  lstrcpyA(Path + Length, NAME);
  LoadLibraryA(Path);
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  RestrictLibraryLoading();
  PreloadDelayedSystemLibraries();
  SfxMain(GetCommandLineA());
}
