// The licence dialog "LICENSEDLG": the module's side picture, the licence text in the text
// viewer, Accept and Decline. Its initialization is the driver's (the script's licence pass),
// acting on the dialog through a host of its own.

#include "ui/dialog_host.h"
#include "ui/win32/resource_ids.h"
#include "ui/win32/win_ui.h"

#include <richedit.h>

namespace {

constexpr const char* DIALOG_NAME = "LICENSEDLG";
constexpr LPARAM TEXT_LIMIT = 65536;

// The licence dialog as its initialization sees it. Only the caption, the text and the end of
// the dialog mean anything here; the start dialog's items are not in it.
class LicenseHost final : public DialogHost {
public:
  explicit LicenseHost(HWND TheDialog) : Dialog(TheDialog) {}

  void SetItemText(StartDialogItem, const char*) override {}
  void GetItemText(StartDialogItem, PathBuffer& Text) override { Text.Clear(); }
  void EnableItem(StartDialogItem, bool) override {}
  void FocusItem(StartDialogItem) override {}
  void SetCaption(const char* Text) override { SetWindowTextA(Dialog, Text); }
  void ClearLog() override {}
  void ShowViewerText(const char* Text) override {
    ShowText(WinUi().LicenseViewer, WinUi().Instance, GetDlgItem(Dialog, IDC_LICENSE_TEXT), Text);
  }
  void SendInstall() override {}
  void PostInstall() override {}
  void EndDialog(int Result) override { ::EndDialog(Dialog, Result); }
  bool BrowseForFolder(const char*, PathBuffer&) override { return false; }
  int RunLicenseDialog(LicenseDialogHandlers&) override { return 1; } // never nested

private:
  HWND Dialog;
};

INT_PTR CALLBACK LicenseDialogProc(HWND Dialog, UINT Message, WPARAM WParam, LPARAM LParam) {
  DialogHook(Dialog, Message, DIALOG_NAME);
  if (Message == WM_INITDIALOG) {
    const WinUiState& Ui = WinUi();
    if (Ui.SidePicture != nullptr)
      SendDlgItemMessageA(Dialog, IDC_LICENSE_PICTURE, STM_SETIMAGE, IMAGE_BITMAP,
                          reinterpret_cast<LPARAM>(Ui.SidePicture));
    // What a rich-edit control in this place would need; a plain edit ignores both.
    SendDlgItemMessageA(Dialog, IDC_LICENSE_TEXT, EM_EXLIMITTEXT, 0, TEXT_LIMIT);
    SendDlgItemMessageA(Dialog, IDC_LICENSE_TEXT, EM_SETBKGNDCOLOR, 0,
                        LPARAM(GetSysColor(COLOR_BTNFACE)));
    LicenseHost Host(Dialog);
    reinterpret_cast<LicenseDialogHandlers*>(LParam)->OnInit(Host);
    // Where the text control itself shows the text, the default focus selects all of it: the
    // posted request comes after that and leaves the text unmarked.
    PostMessageA(GetDlgItem(Dialog, IDC_LICENSE_TEXT), EM_SETSEL, 0, 0);
    return TRUE;
  }
  if (Message != WM_COMMAND) return FALSE;
  switch (LOWORD(WParam)) {
  case IDOK:
    EndDialog(Dialog, 1);
    return TRUE;
  case IDCANCEL: // also the close box
    EndDialog(Dialog, 0);
    return TRUE;
  default:
    return FALSE;
  }
}

} // namespace

int RunLicenseDialog(HWND Owner, LicenseDialogHandlers& Handlers) {
  WinUiState& Ui = WinUi();
  if (Ui.Instance == nullptr) Ui.Instance = GetModuleHandleA(nullptr);
  const INT_PTR Result = DialogBoxParamA(Ui.Instance, DIALOG_NAME, Owner, LicenseDialogProc,
                                         reinterpret_cast<LPARAM>(&Handlers));
  CloseViewer(Ui.LicenseViewer);
  // A licence that could not be shown has not been accepted.
  return Result == 1 ? 1 : 0;
}
