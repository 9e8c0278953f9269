#include "ui/win32/replace_dialog.h"

#include "extract/extract_prompts.h"
#include "fs/path.h"
#include "ui/password_prompt.h"
#include "ui/win32/file_info_text.h"
#include "ui/win32/resource_ids.h"
#include "ui/win32/win_ui.h"

#include <windows.h>
// After windows.h: it needs its types.
#include <shellapi.h>

namespace {

constexpr const char* REPLACE_DIALOG = "REPLACEFILEDLG";
constexpr const char* RENAME_DIALOG = "RENAMEDLG";

enum ReplaceAnswer : int {
  ANSWER_ASK_AGAIN = 0, // not an answer: AskOverwrite asks once more
  ANSWER_YES = 1,
  ANSWER_NO = 2,
  ANSWER_YES_TO_ALL = 3,
  ANSWER_RENAME = 4,
  ANSWER_CANCEL = 5,
  ANSWER_NO_TO_ALL = 6,
};

struct ReplaceRequest {
  const char* Name;
  uint32_t NewSize;
  uint32_t NewDosTime;
};

void SetSizeText(HWND Dialog, int Item, uint32_t Size) {
  char Text[FILE_INFO_TEXT_CAPACITY];
  FormatSizeText(Size, Text);
  SetDlgItemTextA(Dialog, Item, Text);
}

void SetDateText(HWND Dialog, int Item, const SYSTEMTIME& Time) {
  char Text[FILE_INFO_TEXT_CAPACITY];
  FormatDateText(Time, Text);
  SetDlgItemTextA(Dialog, Item, Text);
}

void ShowReplaceDetails(HWND Dialog, const ReplaceRequest& Request) {
  PathBuffer Name(Request.Name); // at most 1,023 characters
  (void)SlashesToBackslashes(Name.Data(), nullptr, 0);
  SetDlgItemTextA(Dialog, IDC_REPLACE_NAME, Name);

  SHFILEINFOA Info{}; // 352 bytes in the 32-bit program
  const HICON Icon =
      SHGetFileInfoA(Name, 0, &Info, sizeof Info, SHGFI_ICON) != 0 ? Info.hIcon : nullptr;
  SendDlgItemMessageA(Dialog, IDC_REPLACE_OLD_ICON, STM_SETICON, WPARAM(Icon), 0);

  // An existing file that cannot be looked up shows only its name and icon.
  WIN32_FIND_DATAA Found;
  const HANDLE Search = FindFirstFileA(Name, &Found);
  if (Search == INVALID_HANDLE_VALUE) return;
  FindClose(Search);
  SYSTEMTIME Time;
  if (FileTimeToLocalCalendar(Found.ftLastWriteTime, Time))
    SetDateText(Dialog, IDC_REPLACE_OLD_DATE, Time);
  const bool IsFolder = (Found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (!IsFolder) SetSizeText(Dialog, IDC_REPLACE_OLD_SIZE, Found.nFileSizeLow);

  SendDlgItemMessageA(Dialog, IDC_REPLACE_NEW_ICON, STM_SETICON, WPARAM(Icon), 0);
  SetDateText(Dialog, IDC_REPLACE_NEW_DATE, DosTimeToCalendar(Request.NewDosTime));
  if (!IsFolder || Request.NewSize != 0) SetSizeText(Dialog, IDC_REPLACE_NEW_SIZE, Request.NewSize);
}

int ReplaceAnswerOf(WORD Command) {
  switch (Command) {
  case IDC_REPLACE_YES:
    return ANSWER_YES;
  case IDC_REPLACE_NO:
    return ANSWER_NO;
  case IDC_REPLACE_YES_TO_ALL:
    return ANSWER_YES_TO_ALL;
  case IDC_REPLACE_RENAME:
    return ANSWER_RENAME;
  case IDC_REPLACE_CANCEL:
  case IDCANCEL: // also Escape and the close box
    return ANSWER_CANCEL;
  case IDC_REPLACE_NO_TO_ALL:
    return ANSWER_NO_TO_ALL;
  default:
    return ANSWER_ASK_AGAIN;
  }
}

INT_PTR CALLBACK ReplaceDialogProc(HWND Dialog, UINT Message, WPARAM WParam, LPARAM LParam) {
  DialogHook(Dialog, Message, REPLACE_DIALOG);
  if (Message == WM_INITDIALOG) {
    ShowReplaceDetails(Dialog, *reinterpret_cast<const ReplaceRequest*>(LParam));
    return TRUE;
  }
  if (Message != WM_COMMAND) return FALSE;
  const int Answer = ReplaceAnswerOf(LOWORD(WParam));
  if (Answer == ANSWER_ASK_AGAIN) return FALSE;
  // Both icon controls show the one icon, which the old file's control holds.
  const auto Icon =
      reinterpret_cast<HICON>(SendDlgItemMessageA(Dialog, IDC_REPLACE_OLD_ICON, STM_GETICON, 0, 0));
  if (Icon != nullptr) DestroyIcon(Icon);
  EndDialog(Dialog, Answer);
  return TRUE;
}

INT_PTR CALLBACK RenameDialogProc(HWND Dialog, UINT Message, WPARAM WParam, LPARAM LParam) {
  DialogHook(Dialog, Message, RENAME_DIALOG);
  if (Message == WM_INITDIALOG) {
    SetWindowLongPtrA(Dialog, DWLP_USER, LParam);
    const auto* Name = reinterpret_cast<const PathBuffer*>(LParam);
    SetDlgItemTextA(Dialog, IDC_RENAME_CURRENT, *Name);
    SetDlgItemTextA(Dialog, IDC_RENAME_NEW, *Name);
    // The user types the new name at once, over the old one.
    const HWND NewName = GetDlgItem(Dialog, IDC_RENAME_NEW);
    SetFocus(NewName);
    SendMessageA(NewName, EM_SETSEL, 0, -1);
    return FALSE;
  }
  if (Message != WM_COMMAND) return FALSE;
  switch (LOWORD(WParam)) {
  case IDOK: {
    auto* Name = reinterpret_cast<PathBuffer*>(GetWindowLongPtrA(Dialog, DWLP_USER));
    // A request of 80 characters: the new name is cut to 79.
    if (GetDlgItemTextA(Dialog, IDC_RENAME_NEW, Name->Data(), RENAME_CAPACITY) == 0) Name->Clear();
    EndDialog(Dialog, 1);
    return TRUE;
  }
  case IDCANCEL:
    EndDialog(Dialog, 0);
    return TRUE;
  default:
    return FALSE;
  }
}

HINSTANCE Module() {
  WinUiState& Ui = WinUi();
  if (Ui.Instance == nullptr) Ui.Instance = GetModuleHandleA(nullptr);
  return Ui.Instance;
}

class WinExtractPrompts final : public ExtractPrompts {
public:
  int AskReplace(PathBuffer& Name, uint32_t NewSize, uint32_t NewDosTime) override {
    const int Answer = RunReplaceDialog(Name, NewSize, NewDosTime);
    if (Answer != ANSWER_RENAME) return Answer;
    // A cancelled rename brings the replace question back.
    return RunRenameDialog(Name) ? ANSWER_RENAME : ANSWER_ASK_AGAIN;
  }
  bool AskPasswordText(const char* FileName, PasswordBuffer& Password) override {
    return ShowPasswordPrompt(FileName, Password);
  }
};

WinExtractPrompts Prompts;

} // namespace

int RunReplaceDialog(const char* Name, uint32_t NewSize, uint32_t NewDosTime) {
  ReplaceRequest Request{Name, NewSize, NewDosTime};
  const INT_PTR Result = DialogBoxParamA(Module(), REPLACE_DIALOG, WinUi().Dialog,
                                         ReplaceDialogProc, reinterpret_cast<LPARAM>(&Request));
  // -1 (no dialog, no display say) must not be asked again and again.
  return Result >= ANSWER_YES && Result <= ANSWER_NO_TO_ALL ? int(Result) : ANSWER_CANCEL;
}

bool RunRenameDialog(PathBuffer& Name) {
  return DialogBoxParamA(Module(), RENAME_DIALOG, WinUi().Dialog, RenameDialogProc,
                         reinterpret_cast<LPARAM>(&Name)) > 0;
}

void InstallWinExtractPrompts() {
  (void)InstallExtractPrompts(&Prompts);
}
