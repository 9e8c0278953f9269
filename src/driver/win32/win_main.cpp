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

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  RestrictLibraryLoading();
  SfxMain(GetCommandLineA());
}
