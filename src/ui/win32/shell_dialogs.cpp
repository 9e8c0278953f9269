/*
 * Adds file name completion to an edit field and runs the shell's folder picker. The completion
 * function is looked up at run time and kept after the first success; where it is missing, the
 * field works without it. The picker changes the caller's path only when a folder with a real file
 * system path was chosen.
 */
#include <windows.h>
// windows.h first: shlobj.h below needs its types.
#include "fs/platform.h"
#include "ui/win32/win_ui.h"

#include <shlobj.h>

namespace {

using AutoCompleteFunction = HRESULT(WINAPI*)(HWND, DWORD);
AutoCompleteFunction AutoComplete = nullptr;

} // namespace

void EnablePathCompletion(HWND Control) {
  if (NtMajorVersion() < 5) return;
  if (AutoComplete == nullptr) {
    // Only a library that is already in the process: nothing is loaded for this.
    const HMODULE Library = GetModuleHandleA("shlwapi.dll");
    if (Library == nullptr) return;
    AutoComplete = reinterpret_cast<AutoCompleteFunction>(
        reinterpret_cast<void*>(GetProcAddress(Library, "SHAutoComplete")));
    if (AutoComplete == nullptr) return;
  }
  char Class[64];
  HWND Edit = Control;
  // A combo box, for example, is not an edit control itself but has one as a child.
  if (GetClassNameA(Control, Class, sizeof Class) != 0 && lstrcmpiA(Class, "EDIT") != 0) {
    Edit = FindWindowExA(Control, nullptr, "EDIT", nullptr);
    if (Edit == nullptr) return;
  }
  AutoComplete(Edit, 0x10); // SHACF_FILESYS_ONLY
}

bool BrowseForFolder(HWND Owner, const char* Title, PathBuffer& Path) {
  IMalloc* Allocator = WinUi().ShellAllocator;
  // Both branches leave this function one reference of its own, which the Release at the end gives
  // back.
  if (Allocator != nullptr)
    Allocator->AddRef();
  else if (FAILED(SHGetMalloc(&Allocator)) || Allocator == nullptr)
    return false;
  // The new dialog style needs OLE on this thread.
  const HRESULT Ole = OleInitialize(nullptr);
  char Display[MAX_PATH];
  BROWSEINFOA Info{};
  Info.hwndOwner = Owner;
  Info.pszDisplayName = Display;
  Info.lpszTitle = Title;
  Info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  bool Chosen = false;
  if (LPITEMIDLIST Items = SHBrowseForFolderA(&Info); Items != nullptr) {
    char FolderPath[MAX_PATH];
    Chosen = SHGetPathFromIDListA(Items, FolderPath) != FALSE;
    if (Chosen) Path.Assign(FolderPath);
    Allocator->Free(Items);
  }
  // S_FALSE, for OLE already initialized on this thread, counts as success too and needs its
  // matching call.
  if (SUCCEEDED(Ole)) OleUninitialize();
  Allocator->Release();
  return Chosen;
}
