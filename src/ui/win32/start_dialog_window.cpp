#include "base/globals.h"
#include "ui/dialog_host.h"
#include "ui/win32/resource_ids.h"
#include "ui/win32/win_ui.h"

// Items are passed to Windows as control IDs without translation, so both sets of numbers must
// stay equal.
static_assert(ITEM_INSTALL == IDOK && ITEM_CANCEL == IDCANCEL);
static_assert(ITEM_DESTINATION == IDC_DESTINATION && ITEM_BROWSE == IDC_BROWSE &&
              ITEM_LOG == IDC_LOG && ITEM_PROGRESS == IDC_PROGRESS &&
              ITEM_BITMAP == IDC_SIDE_PICTURE);

namespace {

// The start dialog as its handlers see it; it always addresses the running dialog.
class WinDialogHost final : public DialogHost {
public:
  void SetItemText(StartDialogItem Item, const char* Text) override {
    SetDlgItemTextA(Dialog(), Item, Text);
  }
  void GetItemText(StartDialogItem Item, PathBuffer& Text) override {
    if (GetDlgItemTextA(Dialog(), Item, Text.Data(), int(PathBuffer::CAPACITY)) == 0) Text.Clear();
  }
  void EnableItem(StartDialogItem Item, bool Enabled) override {
    EnableWindow(GetDlgItem(Dialog(), Item), Enabled);
  }
  void FocusItem(StartDialogItem Item) override { SetFocus(GetDlgItem(Dialog(), Item)); }
  void SetCaption(const char* Text) override { SetWindowTextA(Dialog(), Text); }
  void ClearLog() override { ClearLogControl(GetDlgItem(Dialog(), IDC_LOG)); }
  void ShowViewerText(const char* Text) override {
    ShowText(WinUi().StartViewer, WinUi().Instance, GetDlgItem(Dialog(), IDC_LOG), Text);
  }
  void SendInstall() override { SendMessageA(Dialog(), WM_COMMAND, IDOK, 0); }
  void PostInstall() override { PostMessageA(Dialog(), WM_COMMAND, IDOK, 0); }
  void EndDialog(int Result) override {
    WinUi().DialogEnded = true;
    ::EndDialog(Dialog(), Result);
  }
  bool BrowseForFolder(const char* Title, PathBuffer& Path) override {
    return ::BrowseForFolder(Dialog(), Title, Path);
  }
  void AddItemListEntry(StartDialogItem Item, const char* Text) override {
    SendDlgItemMessageA(Dialog(), Item, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Text));
  }
  bool IsShownOnScreen() override { return Dialog() != nullptr && IsWindowVisible(Dialog()); }
  void ShowOnScreen(bool Shown) override { ShowWindow(Dialog(), Shown ? SW_SHOW : SW_HIDE); }
  int RunLicenseDialog(LicenseDialogHandlers& Handlers) override {
    return ::RunLicenseDialog(Dialog(), Handlers);
  }

private:
  static HWND Dialog() { return WinUi().Dialog; }
};

// One object is enough, since it holds no state of its own.
WinDialogHost Host;

void SetUpDialog(HWND Dialog) {
  WinUiState& Ui = WinUi();
  Ui.Dialog = Dialog;
  if (Ui.Icon != nullptr)
    SendMessageA(Dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(Ui.Icon));
  if (Ui.SidePicture != nullptr)
    SendDlgItemMessageA(Dialog, IDC_SIDE_PICTURE, STM_SETIMAGE, IMAGE_BITMAP,
                        reinterpret_cast<LPARAM>(Ui.SidePicture));
  CreateMessageLog(Dialog);
  PathBuffer Current;
  const DWORD Length = GetCurrentDirectoryA(DWORD(PathBuffer::CAPACITY), Current.Data());
  // When the buffer is too small, the call returns the size it needs and no usable path, so the
  // field starts empty.
  if (Length == 0 || Length >= PathBuffer::CAPACITY) Current.Clear();
  SetDlgItemTextA(Dialog, IDC_DESTINATION, Current);
  EnablePathCompletion(GetDlgItem(Dialog, IDC_DESTINATION));
}

} // namespace

INT_PTR CALLBACK StartDialogProc(HWND Dialog, UINT Message, WPARAM WParam, LPARAM LParam) {
  WinUiState& Ui = WinUi();
  DialogHook(Dialog, Message, "STARTDLG");
  if (Message == WM_INITDIALOG) {
    Ui.Handlers = reinterpret_cast<StartDialogHandlers*>(LParam);
    SetUpDialog(Dialog);
    Ui.Handlers->OnInit(Host);
    return TRUE;
  }
  // A dialog that ended during its initialization (a clean hidden run) must not appear: the
  // modal loop would still show a template marked visible for a moment.
  if (Message == WM_WINDOWPOSCHANGING && Ui.DialogEnded) {
    reinterpret_cast<WINDOWPOS*>(LParam)->flags &= ~UINT(SWP_SHOWWINDOW);
    return FALSE;
  }
  if (Message != WM_COMMAND || Ui.Handlers == nullptr || Dialog != Ui.Dialog) return FALSE;
  switch (LOWORD(WParam)) {
  case IDOK:
    Ui.Handlers->OnInstall(Host);
    return TRUE;
  case IDCANCEL:
    Ui.Handlers->OnCancel(Host);
    return TRUE;
  case IDC_BROWSE:
    Ui.Handlers->OnBrowse(Host);
    return TRUE;
  default:
    return FALSE;
  }
}

int RunStartDialog(StartDialogHandlers& Handlers) {
  WinUiState& Ui = WinUi();
  if (Ui.Instance == nullptr) Ui.Instance = GetModuleHandleA(nullptr);
  Ui.DialogEnded = false;
  const INT_PTR Result = DialogBoxParamA(Ui.Instance, "STARTDLG", nullptr, StartDialogProc,
                                         reinterpret_cast<LPARAM>(&Handlers));
  CloseViewer(Ui.StartViewer);
  Ui.Dialog = nullptr;
  Ui.Handlers = nullptr;
  return int(Result);
}
