/*
 * Builds the start dialog's message log and writes lines into it. CreateMessageLog swaps the
 * dialog template's IDC_LOG control for a rich edit control with the same ID, so later lookups by
 * ID find the new one. AppendLogLine then adds text at the end through the selection: move the
 * caret there, set the format, insert. The "RichEdit" window class must exist first;
 * LoadUiLibraries loads the library that registers it.
 */
#include <windows.h>
// windows.h first: richedit.h below needs its types.
#include "ui/win32/resource_ids.h"
#include "ui/win32/win_ui.h"

#include <richedit.h>

namespace {

constexpr LPARAM LOG_TEXT_LIMIT = 4194304;
// Larger than the text limit of 4194304, so it lies past any text and the control moves the
// selection back to the end.
constexpr WPARAM CARET_AT_END = 100000000;

void PutCaretAtEnd(HWND Log) {
  SendMessageA(Log, EM_SETSEL, CARET_AT_END, CARET_AT_END);
}

} // namespace

void CreateMessageLog(HWND Dialog) {
  const HWND Template = GetDlgItem(Dialog, IDC_LOG);
  RECT Box;
  GetWindowRect(Template, &Box);
  // A RECT is mapped as its two corner points, from screen to dialog coordinates.
  MapWindowPoints(nullptr, Dialog, reinterpret_cast<POINT*>(&Box), 2);
  const HWND Log = CreateWindowExA(0, "RichEdit", "",
                                   WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP |
                                       ES_READONLY | ES_AUTOVSCROLL | ES_MULTILINE,
                                   Box.left, Box.top, Box.right - Box.left, Box.bottom - Box.top,
                                   Dialog, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_LOG)),
                                   WinUi().Instance, nullptr);
  // The template goes only after its successor exists; when creation fails, IDC_LOG still names a
  // control.
  if (Log == nullptr) return;
  // Placed right behind the template, the log inherits its position in the tab order.
  SetWindowPos(Log, Template, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  SendMessageA(Log, WM_SETFONT, SendMessageA(Dialog, WM_GETFONT, 0, 0), FALSE);
  SendMessageA(Log, EM_EXLIMITTEXT, 0, LOG_TEXT_LIMIT);
  DestroyWindow(Template);
}

void ClearLogControl(HWND Log) {
  SendMessageA(Log, EM_SETSEL, 0, -1);
  SendMessageA(Log, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(""));
}

void AppendLogLine(HWND Log, const char* Text, bool Highlighted, bool FirstLine) {
  if (FirstLine) {
    ShowWindow(Log, SW_SHOW);
    ClearLogControl(Log);
  }
  PutCaretAtEnd(Log);
  CHARFORMATA Format{};
  Format.cbSize = sizeof Format;
  SendMessageA(Log, EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&Format));
  Format.bPitchAndFamily = 0;
  Format.dwMask = CFM_BOLD;
  if (Highlighted) {
    Format.dwEffects &= ~DWORD(CFE_AUTOCOLOR);
    Format.dwEffects |= CFE_BOLD;
    Format.crTextColor = RGB(160, 0, 0);
    Format.dwMask |= CFM_COLOR;
  }
  SendMessageA(Log, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&Format));
  SendMessageA(Log, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(Text));
  PutCaretAtEnd(Log);
  if (Highlighted) {
    // The caret now stands after the highlighted text. Resetting the format here keeps the line
    // break, and what follows it, from turning bold and red.
    Format.dwEffects |= CFE_AUTOCOLOR;
    Format.dwEffects &= ~DWORD(CFE_BOLD);
    SendMessageA(Log, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&Format));
  }
  SendMessageA(Log, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("\r\n"));
}
