// Reads the texts of the Windows stub's start dialog from outside, for the translation tests
// under Wine, whatever language the dialog is in.
//
//   e2e_messages_driver TIMEOUT_MS LOGFILE
//
// Waits for the start dialog (the dialog with the message log, control 103) and writes to
// LOGFILE its caption ("caption: TEXT"), "layout: rtl" when it is mirrored, and the text of
// every control ("item ID: TEXT"), then presses Install. Every other box is written ("box:
// CAPTION", "box item ID: TEXT") and answered with its first button. A run that ends with an
// error keeps the dialog open after its summary box: once that box has been answered and
// button 1 shows another text than Install, writes the message log ("log: TEXT") and that text
// ("button: TEXT") and presses it. Texts are the dialogs' own bytes, in the ANSI code page.
// Exits with 0, or with 1 when the time ran out.
#include "ui_driver_common.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <windows.h>

namespace {

using namespace ui_driver;

constexpr int START_LOG = 103;

struct Found {
  HWND Start = nullptr;
  HWND Box = nullptr;
};

BOOL CALLBACK FindDialogs(HWND Window, LPARAM Param) {
  Found& F = *reinterpret_cast<Found*>(Param);
  char Class[64] = {};
  GetClassNameA(Window, Class, sizeof Class);
  if (std::string(Class) != "#32770" || !IsWindowVisible(Window) || !IsWindowEnabled(Window))
    return TRUE;
  if (GetDlgItem(Window, START_LOG) != nullptr)
    F.Start = Window;
  else
    F.Box = Window;
  return TRUE;
}

struct ControlLog {
  FILE* Log;
  const char* Prefix;
};

BOOL CALLBACK WriteControl(HWND Control, LPARAM Param) {
  const ControlLog& L = *reinterpret_cast<ControlLog*>(Param);
  std::fprintf(L.Log, "%s %d: %s\n", L.Prefix, GetDlgCtrlID(Control), WindowText(Control).c_str());
  return TRUE;
}

void WriteControls(HWND Dialog, FILE* Log, const char* Prefix) {
  ControlLog L{Log, Prefix};
  EnumChildWindows(Dialog, WriteControl, reinterpret_cast<LPARAM>(&L));
}

int Drive(DWORD Timeout, FILE* Log) {
  const DWORD Start = GetTickCount();
  std::string InstallText;
  bool Installing = false;
  bool Answered = false;
  while (GetTickCount() - Start <= Timeout) {
    Found F;
    EnumWindows(FindDialogs, reinterpret_cast<LPARAM>(&F));
    if (F.Box != nullptr) {
      std::fprintf(Log, "box: %s\n", WindowText(F.Box).c_str());
      WriteControls(F.Box, Log, "box item");
      PressFirstButton(F.Box);
      WaitUntilGone(F.Box);
      Answered = true;
    } else if (F.Start != nullptr && !Installing) {
      std::fprintf(Log, "caption: %s\n", WindowText(F.Start).c_str());
      if (GetWindowLongA(F.Start, GWL_EXSTYLE) & WS_EX_LAYOUTRTL)
        std::fprintf(Log, "layout: rtl\n");
      WriteControls(F.Start, Log, "item");
      InstallText = WindowText(GetDlgItem(F.Start, IDOK));
      Installing = true;
      Press(F.Start, IDOK);
    } else if (F.Start != nullptr && Answered) {
      const std::string Now = WindowText(GetDlgItem(F.Start, IDOK));
      if (!Now.empty() && Now != InstallText) {
        std::fprintf(Log, "log: %s\nbutton: %s\n",
                     WindowText(GetDlgItem(F.Start, START_LOG)).c_str(), Now.c_str());
        std::fflush(Log);
        Press(F.Start, IDOK);
        return 0;
      }
    }
    std::fflush(Log);
    Sleep(100);
  }
  return 1;
}

} // namespace

int main(int Argc, char** Argv) {
  if (Argc != 3) {
    std::fprintf(stderr, "usage: e2e_messages_driver TIMEOUT_MS LOGFILE\n");
    return 2;
  }
  FILE* Log = std::fopen(Argv[2], "w");
  if (Log == nullptr) return 2;
  const int Result = Drive(DWORD(std::atoi(Argv[1])), Log);
  std::fclose(Log);
  return Result;
}
