// Drives the Windows stub's dialogs from outside for the dialog scenarios under Wine. One
// invocation runs a list of steps in order and stops at the first one that fails:
//
//   wait CAPTION MS             a visible, enabled dialog with this caption appears
//   gone CAPTION MS             no visible dialog with this caption is left
//   idle CAPTION                the dialog's process is idle and the dialog fully painted
//   click CAPTION ID            presses button ID (posted, never sent)
//   settext CAPTION ID TEXT     sets the text of control ID
//   expect CAPTION ID TEXT      control ID reads TEXT ("*" at its end: begins with the rest)
//   contains CAPTION ID TEXT    control ID's text contains TEXT
//   waittext CAPTION ID TEXT MS a dialog with this caption whose control ID contains TEXT
//                               appears (also after another dialog of that caption closed)
//   progress CAPTION ID MS      progress bar ID has moved past 0
//   print CAPTION ID            prints control ID's text
//   rect CAPTION                prints the dialog's frame as WIDTHxHEIGHT+LEFT+TOP
//   compare CAPTION TEMPLATE    checks the dialog against the template TEMPLATE
//   never CAPTION MARKER        prints "watching", then until the file MARKER exists checks every
//                               few milliseconds that no window with this caption is visible
//   hold MARKER                 waits until the file MARKER exists (keeps the Wine session up)
//   windows                     lists the visible top-level windows (for a failure's report)
//   abort MS                    closes every dialog on the display (the clean-up after a failure)
//
// CAPTION is the exact caption of a top-level dialog (class #32770). Exits with 0, or 1 when a
// step failed (the reason on stdout).
#include "ui_driver_common.h"

#include <windows.h>
// After windows.h: it needs its types.
#include <commctrl.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int CompareWithTemplate(HWND Dialog, const char* Name); // dialogs_templates.cpp

namespace {

using namespace ui_driver;

// What the visible-window searches below look for.
struct Search {
  const char* Caption;
  HWND Found;
};

bool TextMatches(const std::string& Text, const std::string& Wanted) {
  if (!Wanted.empty() && Wanted.back() == '*')
    return Text.compare(0, Wanted.size() - 1, Wanted, 0, Wanted.size() - 1) == 0;
  return Text == Wanted;
}

void Idle(HWND Dialog) {
  DWORD Process = 0;
  GetWindowThreadProcessId(Dialog, &Process);
  if (HANDLE P = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, Process)) {
    WaitForInputIdle(P, 5000);
    CloseHandle(P);
  }
  RedrawWindow(Dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  DWORD_PTR Ignored = 0;
  SendMessageTimeoutA(Dialog, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &Ignored);
}

BOOL CALLBACK FindAnyVisible(HWND Window, LPARAM Param) {
  Search& S = *reinterpret_cast<Search*>(Param);
  char Caption[256] = {};
  GetWindowTextA(Window, Caption, sizeof Caption);
  if (IsWindowVisible(Window) && std::strcmp(Caption, S.Caption) == 0) {
    S.Found = Window;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK FindAnyDialog(HWND Window, LPARAM Param) {
  char Class[64] = {};
  GetClassNameA(Window, Class, sizeof Class);
  if (std::strcmp(Class, "#32770") == 0 && IsWindowVisible(Window)) {
    reinterpret_cast<Search*>(Param)->Found = Window;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK PrintWindow(HWND Window, LPARAM) {
  char Class[64] = {};
  char Caption[256] = {};
  GetClassNameA(Window, Class, sizeof Class);
  GetWindowTextA(Window, Caption, sizeof Caption);
  if (IsWindowVisible(Window))
    std::printf("window %s \"%s\"%s\n", Class, Caption,
                IsWindowEnabled(Window) ? "" : " (disabled)");
  return TRUE;
}

class Steps {
public:
  Steps(int ArgCount, char** ArgList) : Count(ArgCount), Args(ArgList) {}

  int Run() {
    while (Next < Count) {
      const std::string Step = Take();
      if (!RunStep(Step)) return 1;
    }
    return 0;
  }

private:
  int Count;
  char** Args;
  int Next = 0;

  const char* Take() {
    if (Next >= Count) return "";
    return Args[Next++];
  }

  bool Fail(const std::string& Why) {
    std::printf("FAIL: %s\n", Why.c_str());
    std::fflush(stdout);
    return false;
  }

  // The dialog a step acts on: it must be there now (a step before waits for it).
  HWND Dialog(const char* Caption) {
    HWND Found = FindTopDialog(Caption);
    if (Found == nullptr) Fail(std::string("no dialog \"") + Caption + "\"");
    return Found;
  }

  HWND Control(HWND Dialog, const char* Id) {
    HWND Found = GetDlgItem(Dialog, std::atoi(Id));
    if (Found == nullptr) Fail(std::string("no control ") + Id);
    return Found;
  }

  bool RunStep(const std::string& Step) {
    if (Step == "wait") {
      const char* Caption = Take();
      const DWORD Timeout = DWORD(std::atoi(Take()));
      return WaitForDialog(Caption, Timeout) != nullptr ||
             Fail(std::string("\"") + Caption + "\" did not appear");
    }
    if (Step == "gone") {
      const char* Caption = Take();
      const DWORD Timeout = DWORD(std::atoi(Take())), Start = GetTickCount();
      while (FindTopDialog(Caption, false) != nullptr) {
        if (GetTickCount() - Start > Timeout)
          return Fail(std::string("\"") + Caption + "\" stayed");
        Sleep(50);
      }
      return true;
    }
    if (Step == "never") {
      // Polls for the window until the marker file appears: it must not be visible even once.
      const char* Caption = Take();
      const char* Marker = Take();
      std::printf("watching\n");
      while (!Exists(Marker)) {
        Search S{Caption, nullptr};
        EnumWindows(FindAnyVisible, reinterpret_cast<LPARAM>(&S));
        if (S.Found != nullptr) return Fail(std::string("\"") + Caption + "\" became visible");
        Sleep(2);
      }
      return true;
    }
    if (Step == "idle" || Step == "rect") {
      HWND D = Dialog(Take());
      if (D == nullptr) return false;
      Idle(D);
      if (Step == "rect") {
        RECT Frame;
        GetWindowRect(D, &Frame);
        std::printf("%ldx%ld+%ld+%ld\n", Frame.right - Frame.left, Frame.bottom - Frame.top,
                    Frame.left, Frame.top);
      }
      return true;
    }
    if (Step == "click") {
      HWND D = Dialog(Take());
      const char* Id = Take();
      if (D == nullptr) return false;
      HWND Button = Control(D, Id);
      if (Button == nullptr) return false;
      PostMessageA(Button, BM_CLICK, 0, 0);
      return true;
    }
    if (Step == "settext") {
      HWND D = Dialog(Take());
      const char* Id = Take();
      const char* Text = Take();
      if (D == nullptr) return false;
      HWND C = Control(D, Id);
      return C != nullptr && SetControlText(C, Text);
    }
    if (Step == "expect" || Step == "contains" || Step == "print") {
      HWND D = Dialog(Take());
      const char* Id = Take();
      const std::string Wanted = Step == "print" ? "" : Take();
      if (D == nullptr) return false;
      HWND C = Control(D, Id);
      if (C == nullptr) return false;
      const std::string Text = WindowText(C);
      if (Step == "print") {
        std::printf("%s\n", Text.c_str());
        return true;
      }
      const bool Ok =
          Step == "expect" ? TextMatches(Text, Wanted) : Text.find(Wanted) != std::string::npos;
      return Ok || Fail("control " + std::string(Id) + " reads \"" + Text + "\", expected " +
                        (Step == "expect" ? "" : "to contain ") + "\"" + Wanted + "\"");
    }
    if (Step == "waittext") {
      // The dialog is looked up afresh each time: it may close and another one open.
      const char* Caption = Take();
      const int Id = std::atoi(Take());
      const std::string Wanted = Take();
      const DWORD Timeout = DWORD(std::atoi(Take())), Start = GetTickCount();
      for (;;) {
        if (HWND D = FindTopDialog(Caption))
          if (ControlText(D, Id).find(Wanted) != std::string::npos) return true;
        if (GetTickCount() - Start > Timeout)
          return Fail(std::string("no \"") + Caption + "\" with \"" + Wanted + "\" in control " +
                      std::to_string(Id));
        Sleep(20);
      }
    }
    if (Step == "progress") {
      HWND D = Dialog(Take());
      const char* Id = Take();
      const DWORD Timeout = DWORD(std::atoi(Take())), Start = GetTickCount();
      HWND C = D != nullptr ? Control(D, Id) : nullptr;
      if (C == nullptr) return false;
      for (;;) {
        DWORD_PTR Position = 0;
        if (SendMessageTimeoutA(C, PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, 5000, &Position) != 0 &&
            Position > 0)
          return true;
        if (GetTickCount() - Start > Timeout) return Fail("the progress bar did not move");
        Sleep(10);
      }
    }
    if (Step == "compare") {
      HWND D = Dialog(Take());
      const char* Name = Take();
      if (D == nullptr) return false;
      Idle(D);
      const int Differences = CompareWithTemplate(D, Name);
      if (Differences < 0) return Fail(std::string("no template ") + Name);
      return Differences == 0 || Fail(std::string(Name) + " differs from its template");
    }
    if (Step == "abort") {
      // Clean-up after a failed scenario: closes every dialog on the display (a dialog's
      // close box is its Cancel), until none is left or the time ran out.
      const DWORD Timeout = DWORD(std::atoi(Take())), Start = GetTickCount();
      while (GetTickCount() - Start < Timeout) {
        Search S{nullptr, nullptr};
        EnumWindows(FindAnyDialog, reinterpret_cast<LPARAM>(&S));
        if (S.Found == nullptr) return true;
        PostMessageA(S.Found, WM_CLOSE, 0, 0);
        Sleep(200);
      }
      return true;
    }
    if (Step == "hold") {
      const char* Marker = Take();
      while (!Exists(Marker))
        Sleep(100);
      return true;
    }
    if (Step == "windows") {
      EnumWindows(PrintWindow, 0);
      return true;
    }
    return Fail("unknown step " + Step);
  }
};

} // namespace

int main(int Argc, char** Argv) {
  setvbuf(stdout, nullptr, _IONBF, 0);
  if (Argc < 2) {
    std::fprintf(stderr, "usage: e2e_dialog_driver STEP ARGS... [STEP ARGS...]\n");
    return 2;
  }
  return Steps(Argc - 1, Argv + 1).Run();
}
