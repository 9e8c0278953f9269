#pragma once
// What the Windows user-interface tests share: the display check, window helpers, handlers
// whose steps a test sets, the fixture that installs the UI, a reader of the module's dialog
// templates and a screenshot of a window (under Wine).

#include <windows.h>
// After windows.h: they need its types.
#include <commctrl.h>
#undef LoadString

#include "base/globals.h"
#include "base/report_sink.h"
#include "ui/dialog_host.h"
#include "ui/ui_setup.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

inline INT_PTR CALLBACK PlainDialogProc(HWND, UINT Message, WPARAM, LPARAM) {
  return Message == WM_INITDIALOG;
}

inline bool DisplayAvailable() {
  static int Known = -1;
  if (Known < 0) {
    const HWND Probe = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                       GetModuleHandleA(nullptr), nullptr);
    Known = Probe != nullptr;
    if (Probe != nullptr) DestroyWindow(Probe);
  }
  return Known == 1;
}

#define REQUIRE_DISPLAY()                                                                          \
  if (!DisplayAvailable()) GTEST_SKIP() << "no display"

inline std::string ClassOf(HWND Window) {
  char Name[64] = "";
  GetClassNameA(Window, Name, sizeof Name);
  return Name;
}

inline std::string TextOf(HWND Window) {
  char Text[4096] = "";
  GetWindowTextA(Window, Text, sizeof Text);
  return Text;
}

inline RECT ClientRectOf(HWND Control) {
  RECT Box;
  GetWindowRect(Control, &Box);
  MapWindowPoints(nullptr, GetParent(Control), reinterpret_cast<POINT*>(&Box), 2);
  return Box;
}

// Where the dialog manager puts a template's control: each value mapped on its own.
inline RECT DialogUnits(HWND Dialog, int X, int Y, int W, int H) {
  RECT Box{X, Y, W, H};
  MapDialogRect(Dialog, &Box);
  return RECT{Box.left, Box.top, Box.left + Box.right, Box.top + Box.bottom};
}

inline bool SameRect(const RECT& A, const RECT& B) {
  return A.left == B.left && A.top == B.top && A.right == B.right && A.bottom == B.bottom;
}

// Handlers whose steps each test sets.
class TestHandlers final : public StartDialogHandlers {
public:
  void OnInit(DialogHost& Host) override {
    if (Init) Init(Host);
  }
  void OnInstall(DialogHost& Host) override {
    Installs++;
    if (Install) Install(Host);
  }
  void OnCancel(DialogHost& Host) override {
    Cancels++;
    if (Cancel) Cancel(Host);
  }
  void OnBrowse(DialogHost&) override {}

  std::function<void(DialogHost&)> Init, Install, Cancel;
  int Installs = 0;
  int Cancels = 0;
};

class WinUiTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    InstallUiReportSink();
    LoadUiLibraries();
  }
  static void TearDownTestSuite() {
    UnloadUiLibraries();
    InstallReportSink(nullptr);
  }
  void SetUp() override {
    ResetGlobals();
    InstallUiReportSink();
  }
  void TearDown() override { ResetGlobals(); }

  TestHandlers Handlers;
};

// One control of a dialog template as the resource stores it.
struct TemplateItem {
  int Id;
  std::string Class; // a predefined class by its name
  std::string Text;
  int X, Y, W, H;
  DWORD Style;
};

struct DialogTemplate {
  DWORD Style = 0;
  int W = 0, H = 0;
  std::string Caption, Font;
  int FontSize = 0;
  std::vector<TemplateItem> Items;
};

// Reads a DLGTEMPLATE (not the extended form) from the module's resources.
inline DialogTemplate ReadDialogTemplate(const char* Name) {
  DialogTemplate Result;
  const HMODULE Module = GetModuleHandleA(nullptr);
  const HRSRC Found = FindResourceA(Module, Name, MAKEINTRESOURCEA(5));
  if (Found == nullptr) return Result;
  const auto* P = static_cast<const WORD*>(LockResource(LoadResource(Module, Found)));
  auto Dword = [&P] {
    const DWORD V = DWORD(P[0]) | DWORD(P[1]) << 16;
    P += 2;
    return V;
  };
  auto Text = [&P] {
    std::string S;
    if (*P == 0xFFFF) {
      S = "#" + std::to_string(P[1]);
      P += 2;
      return S;
    }
    for (; *P != 0; P++)
      S += char(*P);
    P++;
    return S;
  };
  Result.Style = Dword();
  Dword(); // extended style
  const int Count = *P++;
  P += 2; // x, y
  Result.W = short(*P++);
  Result.H = short(*P++);
  Text(); // menu
  Text(); // class
  Result.Caption = Text();
  if (Result.Style & DS_SETFONT) {
    Result.FontSize = *P++;
    Result.Font = Text();
  }
  for (int I = 0; I < Count; I++) {
    P = reinterpret_cast<const WORD*>((reinterpret_cast<uintptr_t>(P) + 3) & ~uintptr_t(3));
    TemplateItem Item;
    Item.Style = Dword();
    Dword();
    Item.X = short(*P++);
    Item.Y = short(*P++);
    Item.W = short(*P++);
    Item.H = short(*P++);
    Item.Id = short(*P++);
    Item.Class = Text();
    const char* Predefined[] = {"Button", "Edit", "Static", "ListBox", "ScrollBar", "ComboBox"};
    for (int Atom = 0x80; Atom <= 0x85; Atom++)
      if (Item.Class == "#" + std::to_string(Atom)) Item.Class = Predefined[Atom - 0x80];
    Item.Text = Text();
    P = reinterpret_cast<const WORD*>(reinterpret_cast<const BYTE*>(P) + 2 + *P);
    Result.Items.push_back(Item);
  }
  return Result;
}

inline bool RunningUnderWine() {
  const HMODULE Ntdll = GetModuleHandleA("ntdll.dll");
  return Ntdll != nullptr && GetProcAddress(Ntdll, "wine_get_version") != nullptr;
}

// Dispatches the thread's messages for about Milliseconds.
inline void PumpFor(DWORD Milliseconds) {
  const DWORD Start = GetTickCount();
  do {
    MSG Message;
    while (PeekMessageA(&Message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&Message);
      DispatchMessageA(&Message);
    }
    Sleep(10);
  } while (GetTickCount() - Start < Milliseconds);
}

// Saves a picture of the top-level Window as <build folder>/artifacts/ui/<Name>.png. Under Wine
// every top-level window is an X window of its own; ImageMagick's import, a Linux program that
// Wine starts, captures it while this thread keeps the window painted. Returns false where that
// is not possible (not under Wine, no import, no display).
inline bool SaveScreenshot(HWND Window, const std::string& Name) {
  const auto XWindow = reinterpret_cast<uintptr_t>(GetPropA(Window, "__wine_x11_whole_window"));
  if (XWindow == 0) return false;
  RedrawWindow(Window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  PumpFor(300);
  const std::string Folder = std::string(VEXLOR_BINARY_DIR) + "/artifacts/ui";
  const std::string Final = Folder + "/" + Name + ".png";
  const std::string Partial = Folder + "/." + Name + ".png";
  DeleteFileA(("Z:" + Final).c_str());
  char Id[32];
  std::snprintf(Id, sizeof Id, "0x%lx", static_cast<unsigned long>(XWindow));
  // The picture is written under another name and renamed, so that it appears whole.
  std::string Command = "/bin/sh -c \"mkdir -p '" + Folder + "' && import -window " + Id + " '" +
                        Partial + "' && mv '" + Partial + "' '" + Final + "'\"";
  STARTUPINFOA Startup{};
  Startup.cb = sizeof Startup;
  PROCESS_INFORMATION Process{};
  if (!CreateProcessA(nullptr, Command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &Startup, &Process))
    return false;
  // Wine cannot wait for a Linux process: look for the file instead.
  for (int Round = 0; Round < 100; Round++) {
    PumpFor(100);
    if (GetFileAttributesA(("Z:" + Final).c_str()) != INVALID_FILE_ATTRIBUTES) {
      CloseHandle(Process.hProcess);
      CloseHandle(Process.hThread);
      return true;
    }
  }
  CloseHandle(Process.hProcess);
  CloseHandle(Process.hThread);
  return false;
}
