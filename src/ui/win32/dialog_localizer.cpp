#include "ui/message_table.h"
#include "ui/win32/win_ui.h"

#include <cstdint>
#include <windows.h>

namespace {

constexpr int MAX_LOCALIZED_CHILDREN = 512;

// Value × Percent / 100 in signed 32-bit arithmetic, the quotient truncated toward zero (the
// product is formed in 64 bits so that no scale entry can overflow it).
int Scale(int Value, int Percent) {
  return int32_t(int64_t(Value) * Percent / 100);
}

void TranslateWindowText(HWND Window, const char* Name, bool EvenWhenEmpty) {
  char Text[DIALOG_TEXT_CAPACITY];
  if (GetWindowTextA(Window, Text, int(sizeof Text)) <= 0) {
    if (!EvenWhenEmpty) return;
    Text[0] = 0;
  }
  LocalizeText(Text, Text, sizeof Text, Name, TEXT_DIALOG);
  SetWindowTextA(Window, Text);
}

} // namespace

void LocalizeDialog(HWND Dialog, const char* Name) {
  int WidthPercent = 100, HeightPercent = 100;
  const bool Scaled = DialogScale(Name, WidthPercent, HeightPercent);
  RECT Window, Client;
  GetWindowRect(Dialog, &Window);
  GetClientRect(Dialog, &Client);
  const int FrameWidth = (Window.right - Window.left + 1) - (Client.right - Client.left);
  int FrameHeight = (Window.bottom - Window.top + 1) - (Client.bottom - Client.top);
  if (Scaled)
    SetWindowPos(Dialog, nullptr, 0, 0,
                 Scale(Client.right - Client.left, WidthPercent) + FrameWidth,
                 Scale(Client.bottom - Client.top, HeightPercent) + FrameHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  TranslateWindowText(Dialog, Name, true);
  FrameHeight -= GetSystemMetrics(SM_CYDLGFRAME);

  // A mirrored dialog places its children from the right edge of its client area, which the
  // resize has moved (its left and top edges stay where they were).
  const bool Mirrored = (GetWindowLongA(Dialog, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
  if (Scaled && Mirrored) GetWindowRect(Dialog, &Window);
  const HWND First = GetWindow(Dialog, GW_CHILD);
  HWND Child = First;
  for (int Count = 0; Child != nullptr && Count < MAX_LOCALIZED_CHILDREN; Count++) {
    TranslateWindowText(Child, Name, false);
    if (Scaled) {
      RECT Box;
      GetWindowRect(Child, &Box);
      const int FromEdge = Mirrored ? Window.right - Box.right : Box.left - Window.left;
      SetWindowPos(Child, nullptr, Scale(FromEdge - FrameWidth / 2, WidthPercent),
                   Scale(Box.top - Window.top - FrameHeight, HeightPercent),
                   Scale(Box.right - Box.left + 1, WidthPercent),
                   Scale(Box.bottom - Box.top + 1, HeightPercent), SWP_NOZORDER | SWP_NOACTIVATE);
    }
    Child = GetWindow(Child, GW_HWNDNEXT);
    if (Child == First) break;
  }
}

void DialogHook(HWND Dialog, UINT Message, const char* Name) {
  if (Message == WM_SETFONT && Messages().RightToLeft)
    SetWindowLongA(Dialog, GWL_EXSTYLE, GetWindowLongA(Dialog, GWL_EXSTYLE) | WS_EX_LAYOUTRTL);
  else if (Message == WM_INITDIALOG)
    LocalizeDialog(Dialog, Name);
}
