// Answers the Windows stub's password dialog from outside, for the encryption tests under Wine.
//
//   e2e_password_driver ANSWER MARKER TIMEOUT_MS LOGFILE
//
// Until the file MARKER exists: fills every "Enter password" dialog with ANSWER and presses OK
// ("@cancel" presses Cancel, "@empty" OK with an empty box), answers error boxes with their
// first button, and once the start dialog's button 1 reads "Close" writes the text of its
// message log to LOGFILE and presses Close. LOGFILE also gets one line "prompt: NAME" per
// password dialog, NAME being the file name it showed. Prints the number of password dialogs
// and exits with 0, or with 1 when the time ran out. Buttons are pressed with PostMessage.
#include "ui_driver_common.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <windows.h>

namespace {

using namespace ui_driver;

constexpr const char* START_CAPTION = "Vexlor self-extracting archive";
constexpr const char* ERROR_CAPTION = "Error";
constexpr const char* PASSWORD_CAPTION = "Enter password";
constexpr int PASSWORD_EDIT = 101;
constexpr int PASSWORD_FILE_NAME = 102;
constexpr int START_LOG = 103;

int Drive(const char* Answer, const char* Marker, DWORD Timeout, FILE* Log) {
  const DWORD Start = GetTickCount();
  int Prompts = 0;
  bool Closed = false;
  while (!Exists(Marker)) {
    if (GetTickCount() - Start > Timeout) {
      std::printf("%d\n", Prompts);
      return 1;
    }
    if (HWND Prompt = FindTopDialog(PASSWORD_CAPTION)) {
      Prompts++;
      std::fprintf(Log, "prompt: %s\n", ControlText(Prompt, PASSWORD_FILE_NAME).c_str());
      if (std::strcmp(Answer, "@cancel") == 0) {
        Press(Prompt, IDCANCEL);
      } else {
        const char* Text = std::strcmp(Answer, "@empty") == 0 ? "" : Answer;
        (void)SetControlText(GetDlgItem(Prompt, PASSWORD_EDIT), Text);
        Press(Prompt, IDOK);
      }
      WaitUntilGone(Prompt);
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
  std::printf("%d\n", Prompts);
  return 0;
}

} // namespace

int main(int Argc, char** Argv) {
  if (Argc != 5) {
    std::fprintf(stderr, "usage: e2e_password_driver ANSWER MARKER TIMEOUT_MS LOGFILE\n");
    return 2;
  }
  FILE* Log = std::fopen(Argv[4], "w");
  if (Log == nullptr) return 2;
  const int Result = Drive(Argv[1], Argv[2], DWORD(std::atoi(Argv[3])), Log);
  std::fclose(Log);
  return Result;
}
