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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <windows.h>

namespace {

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

// Waits up to 30 s for a dialog to appear.
HWND WaitForDialog(const char* Caption) {
  for (int I = 0; I < 300; I++) {
    if (HWND Found = FindTopDialog(Caption)) return Found;
    Sleep(100);
  }
  return nullptr;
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

void SetControlText(HWND Control, const char* Text) {
  DWORD_PTR Ignored = 0;
  SendMessageTimeoutA(Control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Text), SMTO_ABORTIFHUNG,
                      5000, &Ignored);
}

// Waits until the answered dialog has gone, so that it is never answered twice.
void WaitUntilGone(HWND Window) {
  for (int I = 0; I < 100 && IsWindow(Window) && IsWindowVisible(Window); I++)
    Sleep(50);
}

// Browse, the path typed into the open-file dialog, OK there. The next-volume dialog then
// shows the chosen file.
void BrowseTo(HWND Volume, const char* Path, FILE* Log) {
  Press(Volume, VOLUME_BROWSE);
  HWND Open = WaitForDialog(BROWSE_CAPTION);
  if (Open == nullptr) {
    std::fprintf(Log, "no open-file dialog\n");
    return;
  }
  HWND Name = GetDlgItem(Open, FILE_NAME_COMBO);
  if (Name == nullptr) Name = GetDlgItem(Open, FILE_NAME_EDIT);
  SetControlText(Name, Path);
  Press(Open, IDOK);
  WaitUntilGone(Open);
  // The dialog's own procedure puts the chosen path into its box once the browser returns.
  for (int I = 0; I < 50 && ControlText(Volume, VOLUME_NAME) != Path; I++)
    Sleep(100);
  std::fprintf(Log, "chosen: %s\n", ControlText(Volume, VOLUME_NAME).c_str());
}

bool Exists(const char* Path) {
  return GetFileAttributesA(Path) != INVALID_FILE_ATTRIBUTES;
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
        SetControlText(GetDlgItem(Volume, VOLUME_NAME), Path);
        Press(Volume, IDOK);
      } else if (Dialogs == 1 && std::strcmp(Action, "browse") == 0) {
        BrowseTo(Volume, Path, Log);
        Press(Volume, IDOK);
      } else {
        Press(Volume, IDCANCEL);
      }
      WaitUntilGone(Volume);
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
