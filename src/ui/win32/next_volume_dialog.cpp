// The next-volume dialog "ASKNEXTVOL": the volume's path in an edit box, Browse to pick the
// file, OK to try it, Cancel to stop the extraction.

#include "ui/win32/next_volume_dialog.h"

#include "base/report.h"
#include "fs/path.h"
#include "ui/next_volume_prompt.h"
#include "ui/win32/win_ui.h"

#include <windows.h>
// After windows.h: it needs its types.
#include <cderr.h>
#include <commdlg.h>
#include <cstring>

namespace {

constexpr const char* DIALOG_NAME = "ASKNEXTVOL";
constexpr size_t FILTER_CAPACITY = 512;

// Appends Text with its terminator to the filter list, leaving room for the list's own
// terminator. False when it does not fit.
bool AddFilterText(char (&Filter)[FILTER_CAPACITY], size_t& Used, const char* Text) {
  const size_t Size = std::strlen(Text) + 1;
  if (Used + Size + 1 > FILTER_CAPACITY) return false;
  std::memcpy(Filter + Used, Text, Size);
  Used += Size;
  return true;
}

// The open-file dialog, offering files named FilterName (when given) and all files. Returns
// whether a file was chosen; Path then holds its full name.
bool BrowseForFile(HWND Owner, const char* Title, PathBuffer& Path, const char* FilterName) {
  char Filter[FILTER_CAPACITY] = {};
  size_t Used = 0;
  if (FilterName != nullptr && *FilterName != 0 && AddFilterText(Filter, Used, FilterName))
    (void)AddFilterText(Filter, Used, FilterName);
  if (AddFilterText(Filter, Used, LoadMessage(MSG_ALL_FILES)))
    (void)AddFilterText(Filter, Used, "*");

  char Folder[MAX_PATH] = {};
  OPENFILENAMEA Info{};
  Info.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
  Info.hwndOwner = Owner;
  Info.hInstance = WinUi().Instance;
  Info.lpstrFilter = Filter;
  Info.lpstrFile = Path.Data();
  Info.nMaxFile = DWORD(PATH_CAPACITY);
  Info.lpstrTitle = Title;
  // A bare name is looked for in the current folder.
  if (NamePart(Path) == Path.Data() && GetCurrentDirectoryA(MAX_PATH, Folder) != 0)
    Info.lpstrInitialDir = Folder;
  Info.Flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_NOTESTFILECREATE;
  if (GetOpenFileNameA(&Info) != FALSE) return true;
  // A name the dialog cannot show: it starts again without one.
  if (CommDlgExtendedError() != FNERR_INVALIDFILENAME) return false;
  Path.Clear();
  return GetOpenFileNameA(&Info) != FALSE;
}

INT_PTR CALLBACK NextVolumeDialogProc(HWND Dialog, UINT Message, WPARAM WParam, LPARAM LParam) {
  DialogHook(Dialog, Message, DIALOG_NAME);
  if (Message == WM_INITDIALOG) {
    SetWindowLongPtrA(Dialog, DWLP_USER, LParam);
    SetDlgItemTextA(Dialog, IDC_NEXT_VOLUME_NAME, reinterpret_cast<PathBuffer*>(LParam)->Data());
    return TRUE;
  }
  if (Message != WM_COMMAND) return FALSE;
  auto* Name = reinterpret_cast<PathBuffer*>(GetWindowLongPtrA(Dialog, DWLP_USER));
  switch (LOWORD(WParam)) {
  case IDOK:
    // At most 1,023 characters: the buffer's capacity is the limit of the request.
    if (GetDlgItemTextA(Dialog, IDC_NEXT_VOLUME_NAME, Name->Data(), int(PATH_CAPACITY)) == 0)
      Name->Clear();
    EndDialog(Dialog, 1);
    return TRUE;
  case IDCANCEL:
    EndDialog(Dialog, 0);
    return TRUE;
  case IDC_NEXT_VOLUME_BROWSE: {
    // The volume's own name is offered as the pattern, so that the folder shows it first.
    const PathBuffer Pattern(NamePart(*Name));
    if (BrowseForFile(Dialog, LoadMessage(MSG_NEXT_VOLUME), *Name, Pattern))
      SetDlgItemTextA(Dialog, IDC_NEXT_VOLUME_NAME, Name->Data());
    return TRUE;
  }
  default:
    return FALSE;
  }
}

} // namespace

bool ShowNextVolumePrompt(PathBuffer& Name) {
  WinUiState& Ui = WinUi();
  if (Ui.Instance == nullptr) Ui.Instance = GetModuleHandleA(nullptr);
  // -1 (the dialog cannot be made, no display say) counts as Cancel: taking it for OK would
  // try the same name again and again.
  return DialogBoxParamA(Ui.Instance, DIALOG_NAME, Ui.Dialog, NextVolumeDialogProc,
                         reinterpret_cast<LPARAM>(&Name)) > 0;
}
