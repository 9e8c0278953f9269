/*
 * Finds another process's dialogs by class and caption, then reads, fills and answers them with
 * window messages. Lookups go through one enumeration callback, which polling repeats until a
 * deadline. Text travels by messages with a five-second limit, while presses are only queued, so a
 * caller must wait to see their effect.
 */
#include "ui_driver_common.h"

#include <cstring>

namespace ui_driver {

namespace {

// Passed by address through EnumWindows: the first two members are the criteria, Found the result,
// null unless a window matches.
struct Search {
  const char* Caption;
  bool EnabledOnly;
  HWND Found;
};

BOOL CALLBACK FindDialog(HWND Window, LPARAM Param) {
  Search& S = *reinterpret_cast<Search*>(Param);
  char Class[64] = {};
  char Caption[256] = {};
  GetClassNameA(Window, Class, sizeof Class);
  GetWindowTextA(Window, Caption, sizeof Caption);
  if (std::strcmp(Class, "#32770") == 0 && std::strcmp(Caption, S.Caption) == 0 &&
      IsWindowVisible(Window) && (!S.EnabledOnly || IsWindowEnabled(Window))) {
    S.Found = Window;
    // Ends the enumeration, so the first match wins.
    return FALSE;
  }
  return TRUE;
}

} // namespace

HWND FindTopDialog(const char* Caption, bool EnabledOnly) {
  Search S{Caption, EnabledOnly, nullptr};
  EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&S));
  return S.Found;
}

HWND WaitForDialog(const char* Caption, DWORD TimeoutMs, DWORD PollMs) {
  const DWORD Start = GetTickCount();
  for (;;) {
    if (HWND Found = FindTopDialog(Caption)) return Found;
    // Unsigned subtraction stays right when the tick count wraps. Checking after the lookup gives
    // even a zero timeout one try.
    if (GetTickCount() - Start > TimeoutMs) return nullptr;
    Sleep(PollMs);
  }
}

void Press(HWND Dialog, int Id) {
  HWND Button = GetDlgItem(Dialog, Id);
  if (Button != nullptr)
    PostMessageA(Button, BM_CLICK, 0, 0);
  else
    PostMessageA(Dialog, WM_COMMAND, MAKEWPARAM(Id, BN_CLICKED), 0);
}

void PressFirstButton(HWND Box) {
  Press(Box, GetDlgItem(Box, IDOK) != nullptr ? IDOK : IDCANCEL);
}

std::string WindowText(HWND Window) {
  DWORD_PTR Length = 0;
  // A null window or a timeout reads as empty text.
  if (Window == nullptr ||
      !SendMessageTimeoutA(Window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &Length))
    return std::string();
  std::string Text(size_t(Length) + 1, '\0');
  DWORD_PTR Got = 0;
  // The size includes the terminator, the reply does not: "Close" needs 6 and returns 5. On a
  // timeout Got stays 0.
  SendMessageTimeoutA(Window, WM_GETTEXT, Text.size(), reinterpret_cast<LPARAM>(Text.data()),
                      SMTO_ABORTIFHUNG, 5000, &Got);
  // The text may have grown between the two messages: never keep more than was copied.
  Text.resize(size_t(Got) < Text.size() ? size_t(Got) : Text.size() - 1);
  return Text;
}

std::string ControlText(HWND Dialog, int Id) {
  return WindowText(GetDlgItem(Dialog, Id));
}

bool SetControlText(HWND Control, const char* Text) {
  DWORD_PTR Ignored = 0;
  // True means the control replied in time, whatever its reply.
  return SendMessageTimeoutA(Control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Text),
                             SMTO_ABORTIFHUNG, 5000, &Ignored) != 0;
}

bool ButtonReads(HWND Dialog, int Id, const char* Text) {
  char Now[64] = {};
  GetDlgItemTextA(Dialog, Id, Now, sizeof Now);
  return std::strcmp(Now, Text) == 0;
}

void WaitUntilGone(HWND Window) {
  // Gives up silently after about 5 s (100 × 50 ms).
  for (int I = 0; I < 100 && IsWindow(Window) && IsWindowVisible(Window); I++)
    Sleep(50);
}

bool Exists(const char* Path) {
  // True for folders too.
  return GetFileAttributesA(Path) != INVALID_FILE_ATTRIBUTES;
}

} // namespace ui_driver
