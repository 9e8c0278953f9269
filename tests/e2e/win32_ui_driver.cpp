// Drives the Windows stub's dialogs from outside, for the end-to-end tests under Wine.
//
//   e2e_ui_driver dismiss MARKER TIMEOUT_MS   answers every error box with its first button
//                                             and presses Close once the start dialog shows
//                                             it, until the file MARKER exists
//   e2e_ui_driver press BUTTON TIMEOUT_MS     waits for the start dialog and presses BUTTON
//                                             (1 Install, 2 Cancel)
//
// Exits with 0, or 1 when the time ran out. Buttons are pressed with PostMessage: a sent click
// on a button that opens a modal box would not return until the box closed.
#include "ui_driver_common.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <windows.h>

namespace {

using namespace ui_driver;

constexpr const char* START_CAPTION = "Vexlor self-extracting archive";
constexpr const char* ERROR_CAPTION = "Error";

int Dismiss(const char* Marker, DWORD Timeout) {
  const DWORD Start = GetTickCount();
  while (!Exists(Marker)) {
    if (GetTickCount() - Start > Timeout) return 1;
    if (HWND Box = FindTopDialog(ERROR_CAPTION)) {
      PressFirstButton(Box);
    } else if (HWND Dialog = FindTopDialog(START_CAPTION)) {
      if (ButtonReads(Dialog, IDOK, "Close")) Press(Dialog, IDOK);
    }
    Sleep(100);
  }
  return 0;
}

int PressButton(int Id, DWORD Timeout) {
  const DWORD Start = GetTickCount();
  for (;;) {
    if (HWND Dialog = FindTopDialog(START_CAPTION)) {
      Press(Dialog, Id);
      return 0;
    }
    if (GetTickCount() - Start > Timeout) return 1;
    Sleep(100);
  }
}

} // namespace

int main(int Argc, char** Argv) {
  if (Argc == 4 && std::strcmp(Argv[1], "dismiss") == 0)
    return Dismiss(Argv[2], DWORD(std::atoi(Argv[3])));
  if (Argc == 4 && std::strcmp(Argv[1], "press") == 0)
    return PressButton(std::atoi(Argv[2]), DWORD(std::atoi(Argv[3])));
  std::fprintf(stderr,
               "usage: e2e_ui_driver dismiss MARKER TIMEOUT_MS | press BUTTON TIMEOUT_MS\n");
  return 2;
}
