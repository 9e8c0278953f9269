#include "ui/win32/password_dialog.h"

#include "ui/password_prompt.h"
#include "ui/win32/win_ui.h"

#include <windows.h>

namespace {

struct PasswordRequest {
  const char* FileName;
  PasswordBuffer* Password;
};

INT_PTR CALLBACK PasswordDialogProc(HWND Dialog, UINT Message, WPARAM WParam, LPARAM LParam) {
  DialogHook(Dialog, Message, "GETPASSWORD1");
  if (Message == WM_INITDIALOG) {
    SetWindowLongPtrA(Dialog, DWLP_USER, LParam);
    const auto* Request = reinterpret_cast<const PasswordRequest*>(LParam);
    SetDlgItemTextA(Dialog, IDC_PASSWORD_FILE_NAME, Request->FileName);
    return TRUE;
  }
  if (Message != WM_COMMAND) return FALSE;
  auto* Request = reinterpret_cast<PasswordRequest*>(GetWindowLongPtrA(Dialog, DWLP_USER));
  switch (LOWORD(WParam)) {
  case IDOK:
    // At most 127 characters: the buffer's capacity is the limit of the request.
    (void)GetDlgItemTextA(Dialog, IDC_PASSWORD_EDIT, Request->Password->Data(),
                          int(PASSWORD_CAPACITY));
    EndDialog(Dialog, 1);
    return TRUE;
  case IDCANCEL:
    EndDialog(Dialog, 0);
    return TRUE;
  default:
    return FALSE;
  }
}

} // namespace

bool ShowPasswordPrompt(const char* FileName, PasswordBuffer& Password) {
  WinUiState& Ui = WinUi();
  if (Ui.Instance == nullptr) Ui.Instance = GetModuleHandleA(nullptr);
  // Encrypted headers are read while the start dialog initializes, before it is shown: the
  // prompt then has no owner.
  const HWND Owner = Ui.Dialog != nullptr && IsWindowVisible(Ui.Dialog) ? Ui.Dialog : nullptr;
  PasswordRequest Request{FileName, &Password};
  // -1 (the dialog cannot be made, no display say) counts as Cancel.
  return DialogBoxParamA(Ui.Instance, "GETPASSWORD1", Owner, PasswordDialogProc,
                         reinterpret_cast<LPARAM>(&Request)) == 1;
}
