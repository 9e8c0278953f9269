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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <windows.h>

namespace {

constexpr const char* START_CAPTION = "Vexlor self-extracting archive";
constexpr const char* ERROR_CAPTION = "Error";
constexpr const char* PASSWORD_CAPTION = "Enter password";
constexpr int PASSWORD_EDIT = 101;
constexpr int PASSWORD_FILE_NAME = 102;
constexpr int START_LOG = 103;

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

HWND FindTopDialog(const char* Caption) {
  Search S{Caption, nullptr};
  EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&S));
  return S.Found;
}

void Press(HWND Dialog, int Id) {
  HWND Button = GetDlgItem(Dialog, Id);
  if (Button != nullptr)
    PostMessageA(Button, BM_CLICK, 0, 0);
  else
    PostMessageA(Dialog, WM_COMMAND, MAKEWPARAM(Id, BN_CLICKED), 0);
}

std::string ControlText(HWND Dialog, int Id) {
  HWND Control = GetDlgItem(Dialog, Id);
  DWORD_PTR Length = 0;
  if (Control == nullptr ||
      !SendMessageTimeoutA(Control, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &Length))
    return std::string();
  std::string Text(size_t(Length) + 1, '\0');
  DWORD_PTR Got = 0;
  SendMessageTimeoutA(Control, WM_GETTEXT, Text.size(), reinterpret_cast<LPARAM>(Text.data()),
                      SMTO_ABORTIFHUNG, 5000, &Got);
  Text.resize(size_t(Got));
  return Text;
}

// Waits until the answered dialog has gone, so that it is never answered twice.
void WaitUntilGone(HWND Window) {
  for (int I = 0; I < 100 && IsWindow(Window) && IsWindowVisible(Window); I++)
    Sleep(50);
}

bool Exists(const char* Path) {
  return GetFileAttributesA(Path) != INVALID_FILE_ATTRIBUTES;
}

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
        DWORD_PTR Ignored = 0;
        SendMessageTimeoutA(GetDlgItem(Prompt, PASSWORD_EDIT), WM_SETTEXT, 0,
                            reinterpret_cast<LPARAM>(Text), SMTO_ABORTIFHUNG, 5000, &Ignored);
        Press(Prompt, IDOK);
      }
      WaitUntilGone(Prompt);
    } else if (HWND Box = FindTopDialog(ERROR_CAPTION)) {
      Press(Box, GetDlgItem(Box, IDOK) != nullptr ? IDOK : IDCANCEL);
      WaitUntilGone(Box);
    } else if (HWND Dialog = FindTopDialog(START_CAPTION); Dialog != nullptr && !Closed) {
      char Text[64] = {};
      GetDlgItemTextA(Dialog, IDOK, Text, sizeof Text);
      if (std::strcmp(Text, "Close") == 0) {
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
