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
#include "ui_driver_common.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <windows.h>

namespace {

using namespace ui_driver;

constexpr DWORD TIMEOUT_MS = 20000;

} // namespace

int main(int Argc, char** Argv) {
  if (Argc < 3 || (Argc - 3) % 3 != 0) {
    std::fprintf(stderr, "usage: e2e_prompts_driver CAPTION BUTTON [check|set ID TEXT]...\n");
    return 2;
  }
  const HWND Dialog = WaitForDialog(Argv[1], TIMEOUT_MS);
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
      (void)SetControlText(Item, Argv[I + 2]);
      continue;
    }
    const std::string Text = WindowText(Item);
    if (Text.find(Argv[I + 2]) == std::string::npos) {
      std::printf("\"%s\" control %s holds \"%s\", not \"%s\"\n", Argv[1], Argv[I + 1],
                  Text.c_str(), Argv[I + 2]);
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
