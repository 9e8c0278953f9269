#include <windows.h>
// After windows.h: it needs its types.
#include <commctrl.h>
#include <shlobj.h>
#undef LoadString // the report sink's method, not the Windows macro

#include "base/globals.h"
#include "base/report.h"
#include "base/report_sink.h"
#include "ui/message_table.h"
#include "ui/ui_setup.h"
#include "ui/win32/replace_dialog.h"
#include "ui/win32/resource_ids.h"
#include "ui/win32/win_ui.h"

namespace {

// The log, the progress bar and the message boxes of the start dialog, and the thread's
// message queue.
class WinSink final : public ReportSink {
public:
  void LoadString(MessageId Id, char* Buffer, size_t Capacity) override {
    if (Capacity == 0) return;
    if (::LoadStringA(WinUi().Instance, Id, Buffer, int(Capacity)) <= 0) Buffer[0] = 0;
  }
  void LocalizeString(char* Buffer, size_t Capacity) override {
    LocalizeText(Buffer, Buffer, Capacity, nullptr, TEXT_STRING);
  }
  void AppendToLog(const char* Text, bool Highlighted) override {
    const HWND Dialog = WinUi().Dialog;
    if (Dialog == nullptr) return;
    // The first line: the log takes the text viewer's place.
    const bool FirstLine = !Globals().LogShown;
    if (FirstLine) DestroyViewer(WinUi().StartViewer);
    AppendLogLine(GetDlgItem(Dialog, IDC_LOG), Text, Highlighted, FirstLine);
  }
  void SetProgress(unsigned Percent) override {
    if (const HWND Dialog = WinUi().Dialog; Dialog != nullptr)
      SendDlgItemMessageA(Dialog, IDC_PROGRESS, PBM_SETPOS, Percent, 0);
  }
  void PumpOneMessage() override { DispatchOnePendingMessage(); }
  int ShowMessageBox(const char* Text, const char* Caption, unsigned Flags) override {
    return MessageBoxA(WinUi().Dialog, Text, Caption, Flags);
  }
  void WaitForCloseAfterFatal() override {
    const HWND Dialog = WinUi().Dialog;
    if (Dialog == nullptr) return;
    RunGlobals& G = Globals();
    SetDlgItemTextA(Dialog, IDOK, LoadMessage(MSG_CLOSE));
    ShowWindow(Dialog, SW_SHOWNORMAL);
    // An archive without a script that has logged nothing closes at once, as its Close would.
    if (!G.ScriptPresent && !G.LogShown) SendMessageA(Dialog, WM_COMMAND, IDOK, 0);
    while (G.RunState != RUN_CLOSED && IsWindow(Dialog))
      if (!DispatchOnePendingMessage())
        WaitMessage(); // sleeps until the user acts instead of spinning
  }
  uint32_t SaveLastError() override { return GetLastError(); }
  void RestoreLastError(uint32_t Value) override { SetLastError(Value); }
};

WinSink TheSink;
WinUiState State;
HMODULE RichEdit1 = nullptr;
HMODULE RichEdit2 = nullptr;
HMODULE CommonControls = nullptr;

// Loads a library by its full path in the system folder, never by a search.
HMODULE LoadSystemLibrary(const char* Name) {
  char Path[MAX_PATH];
  const UINT Length = GetSystemDirectoryA(Path, MAX_PATH);
  if (Length == 0 || Length + 1 + lstrlenA(Name) >= MAX_PATH) return nullptr;
  lstrcatA(Path, "\\");
  lstrcatA(Path, Name);
  return LoadLibraryA(Path);
}

void FreeLibraryHandle(HMODULE& Module) {
  if (Module != nullptr) FreeLibrary(Module);
  Module = nullptr;
}

} // namespace

WinUiState& WinUi() {
  return State;
}

bool DispatchOnePendingMessage() {
  MSG Message;
  if (!PeekMessageA(&Message, nullptr, 0, 0, PM_REMOVE)) return false;
  if (Message.message == WM_QUIT) {
    PostQuitMessage(int(Message.wParam)); // left for the loop that owns it
    return true;
  }
  TranslateMessage(&Message);
  DispatchMessageA(&Message);
  return true;
}

void InstallUiReportSink() {
  if (State.Instance == nullptr) State.Instance = GetModuleHandleA(nullptr);
  InstallReportSink(&TheSink);
  InstallWinExtractPrompts();
}

void InitializeCommonControls() {
  if (CommonControls == nullptr) return;
  using InitFunction = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
  const auto Init = reinterpret_cast<InitFunction>(
      reinterpret_cast<void*>(GetProcAddress(CommonControls, "InitCommonControlsEx")));
  if (Init != nullptr) {
    const INITCOMMONCONTROLSEX Classes{sizeof(INITCOMMONCONTROLSEX), 0x7FF};
    Init(&Classes);
  } else if (const FARPROC Old = GetProcAddress(CommonControls, "InitCommonControls")) {
    reinterpret_cast<void(WINAPI*)()>(reinterpret_cast<void*>(Old))();
  }
}

void LoadUiLibraries() {
  WinUiState& Ui = WinUi();
  if (Ui.Instance == nullptr) Ui.Instance = GetModuleHandleA(nullptr);
  Ui.Icon = LoadIconA(Ui.Instance, MAKEINTRESOURCEA(IDI_PROGRAM));
  Ui.SidePicture = LoadBitmapA(Ui.Instance, MAKEINTRESOURCEA(IDB_SIDE_PICTURE));
  RichEdit1 = LoadSystemLibrary("riched32.dll");
  RichEdit2 = LoadSystemLibrary("riched20.dll");
  // Kept loaded (there is no import of it to hold it): the classes it registers live in it.
  CommonControls = LoadSystemLibrary("comctl32.dll");
  InitializeCommonControls();
  if (FAILED(SHGetMalloc(&Ui.ShellAllocator))) Ui.ShellAllocator = nullptr;
}

void UnloadUiLibraries() {
  WinUiState& Ui = WinUi();
  if (Ui.SidePicture != nullptr) DeleteObject(Ui.SidePicture);
  Ui.SidePicture = nullptr;
  Ui.Icon = nullptr; // a shared icon from the module needs no release
  if (Ui.ShellAllocator != nullptr) Ui.ShellAllocator->Release();
  Ui.ShellAllocator = nullptr;
  FreeLibraryHandle(RichEdit1);
  FreeLibraryHandle(RichEdit2);
  FreeLibraryHandle(CommonControls);
}
