// Answers one dialog of the Windows stub from outside, for the prompt end-to-end tests under
// Wine:
//
//   e2e_prompts_driver CAPTION BUTTON [check ID TEXT | set ID TEXT]...
//
// waits (at most 20 s) for a visible, enabled dialog with that caption, checks that each control
// ID named by "check" contains TEXT, puts TEXT into each control named by "set", presses BUTTON
// and waits until the dialog has gone or a dialog that it opened has disabled it. Exits with 0, 1
// when the dialog never came or never went, 2 on a wrong command line, 3 when a check failed (what
// the control held is printed).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <windows.h>

namespace {

constexpr DWORD TIMEOUT_MS = 20000;

struct Search {
  const char* Caption;
  HWND Found;
};

BOOL CALLBACK FindDialog(HWND Window, LPARAM Param) {
  Search& S = *reinterpret_cast<Search*>(Param);
  char Class[64] = {};
  char Caption[256] = {};
  GetClassNameA(Window, Class, sizeof Class);
  GetWindowTextA(Window, Caption, sizeof Caption);
  if (std::strcmp(Class, "#32770") == 0 && std::strcmp(Caption, S.Caption) == 0 &&
      IsWindowVisible(Window) && IsWindowEnabled(Window)) {
    S.Found = Window;
    return FALSE;
  }
  return TRUE;
}

HWND WaitForDialog(const char* Caption) {
  const DWORD Start = GetTickCount();
  while (GetTickCount() - Start < TIMEOUT_MS) {
    Search S{Caption, nullptr};
    EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&S));
    if (S.Found != nullptr) return S.Found;
    Sleep(50);
  }
  return nullptr;
}

} // namespace

int main(int Argc, char** Argv) {
  if (Argc < 3 || (Argc - 3) % 3 != 0) {
    std::fprintf(stderr, "usage: e2e_prompts_driver CAPTION BUTTON [check|set ID TEXT]...\n");
    return 2;
  }
  const HWND Dialog = WaitForDialog(Argv[1]);
  if (Dialog == nullptr) {
    std::printf("no dialog \"%s\"\n", Argv[1]);
    return 1;
  }
  // Let the dialog finish painting and initializing before it is read.
  Sleep(200);
  int Result = 0;
  for (int I = 3; I < Argc; I += 3) {
    const HWND Item = GetDlgItem(Dialog, std::atoi(Argv[I + 1]));
    if (std::strcmp(Argv[I], "set") == 0) {
      SendMessageTimeoutA(Item, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Argv[I + 2]),
                          SMTO_ABORTIFHUNG, 5000, nullptr);
      continue;
    }
    char Text[4096] = {};
    DWORD_PTR Copied = 0;
    SendMessageTimeoutA(Item, WM_GETTEXT, sizeof Text, reinterpret_cast<LPARAM>(Text),
                        SMTO_ABORTIFHUNG, 5000, &Copied);
    if (std::strstr(Text, Argv[I + 2]) == nullptr) {
      std::printf("\"%s\" control %s holds \"%s\", not \"%s\"\n", Argv[1], Argv[I + 1], Text,
                  Argv[I + 2]);
      Result = 3;
    }
  }
  // Posted: a sent click would not return while a dialog it opens is up.
  PostMessageA(Dialog, WM_COMMAND, MAKEWPARAM(std::atoi(Argv[2]), BN_CLICKED), 0);
  const DWORD Start = GetTickCount();
  // Gone, hidden, or disabled under a dialog that the button opened.
  while (IsWindow(Dialog) && IsWindowVisible(Dialog) && IsWindowEnabled(Dialog)) {
    if (GetTickCount() - Start > TIMEOUT_MS) {
      std::printf("dialog \"%s\" stayed\n", Argv[1]);
      return 1;
    }
    Sleep(50);
  }
  return Result;
}
