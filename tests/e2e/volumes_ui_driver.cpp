// Answers the Windows stub's next-volume dialog from outside, for the volume tests under Wine.
//
//   e2e_volume_driver ACTION PATH MARKER TIMEOUT_MS LOGFILE
//
// Until the file MARKER exists: answers the first "Next volume is required" dialog by ACTION
// (cancel: Cancel; type: PATH into the name box, then OK; browse: Browse, PATH into the
// open-file dialog, OK there and then OK) and every later one with Cancel; answers error
// boxes with their first button; and once the start dialog's button 1 reads "Close" writes
// the text of its message log to LOGFILE and presses Close. LOGFILE also gets a line
// "volume dialog: NAME" for each next-volume dialog, NAME being the path it showed, and
// "chosen: NAME" with the path the dialog held after Browse. Exits with 0, or with 1 when the
// time ran out. Buttons are pressed with PostMessage.
#include "ui_driver_common.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <windows.h>

namespace {

using namespace ui_driver;

constexpr const char* START_CAPTION = "Vexlor self-extracting archive";
constexpr const char* ERROR_CAPTION = "Error";
constexpr const char* VOLUME_CAPTION = "Next volume is required";
constexpr const char* BROWSE_CAPTION = "Next volume";
constexpr int VOLUME_NAME = 101;
constexpr int VOLUME_BROWSE = 102;
constexpr int START_LOG = 103;
// The open-file dialog's file name: a combo box in the Explorer style, an edit box otherwise.
constexpr int FILE_NAME_COMBO = 0x47C;
constexpr int FILE_NAME_EDIT = 0x480;

// Browse, the path typed into the open-file dialog, OK there. The next-volume dialog then
// shows the chosen file.
void BrowseTo(HWND Volume, const char* Path, FILE* Log) {
  Press(Volume, VOLUME_BROWSE);
  HWND Open = WaitForDialog(BROWSE_CAPTION, 30000, 100);
  if (Open == nullptr) {
    std::fprintf(Log, "no open-file dialog\n");
    return;
  }
  HWND Name = GetDlgItem(Open, FILE_NAME_COMBO);
  if (Name == nullptr) Name = GetDlgItem(Open, FILE_NAME_EDIT);
  (void)SetControlText(Name, Path);
  Press(Open, IDOK);
  WaitUntilGone(Open);
  // The dialog's own procedure puts the chosen path into its box once the browser returns.
  for (int I = 0; I < 50 && ControlText(Volume, VOLUME_NAME) != Path; I++)
    Sleep(100);
  std::fprintf(Log, "chosen: %s\n", ControlText(Volume, VOLUME_NAME).c_str());
}

int Drive(const char* Action, const char* Path, const char* Marker, DWORD Timeout, FILE* Log) {
  const DWORD Start = GetTickCount();
  int Dialogs = 0;
  bool Closed = false;
  while (!Exists(Marker)) {
    if (GetTickCount() - Start > Timeout) return 1;
    if (HWND Volume = FindTopDialog(VOLUME_CAPTION)) {
      Dialogs++;
      std::fprintf(Log, "volume dialog: %s\n", ControlText(Volume, VOLUME_NAME).c_str());
      std::fflush(Log);
      if (Dialogs == 1 && std::strcmp(Action, "type") == 0) {
        (void)SetControlText(GetDlgItem(Volume, VOLUME_NAME), Path);
        Press(Volume, IDOK);
      } else if (Dialogs == 1 && std::strcmp(Action, "browse") == 0) {
        BrowseTo(Volume, Path, Log);
        Press(Volume, IDOK);
      } else {
        Press(Volume, IDCANCEL);
      }
      WaitUntilGone(Volume);
    } else if (HWND Box = FindTopDialog(ERROR_CAPTION)) {
      PressFirstButton(Box);
      WaitUntilGone(Box);
    } else if (HWND Dialog = FindTopDialog(START_CAPTION); Dialog != nullptr && !Closed) {
      if (ButtonReads(Dialog, IDOK, "Close")) {
        std::fprintf(Log, "%s\n", ControlText(Dialog, START_LOG).c_str());
        std::fflush(Log);
        Press(Dialog, IDOK);
        Closed = true;
      }
    }
    Sleep(100);
  }
  return 0;
}

} // namespace

int main(int Argc, char** Argv) {
  if (Argc != 6) {
    std::fprintf(stderr,
                 "usage: e2e_volume_driver cancel|type|browse PATH MARKER TIMEOUT_MS LOGFILE\n");
    return 2;
  }
  FILE* Log = std::fopen(Argv[5], "w");
  if (Log == nullptr) return 2;
  const int Result = Drive(Argv[1], Argv[2], Argv[3], DWORD(std::atoi(Argv[4])), Log);
  std::fclose(Log);
  return Result;
}
