// The Windows user interface against real windows (under Wine on the build machine; the GUI
// tests need a display and are skipped without one).

#include <windows.h>
// After windows.h: they need its types.
#include <commctrl.h>
#include <richedit.h>
#undef LoadString

#include "base/globals.h"
#include "base/report.h"
#include "base/report_sink.h"
#include "ui/dialog_host.h"
#include "ui/end_of_run.h"
#include "ui/string_table.h"
#include "ui/ui_setup.h"
#include "ui/win32/resource_ids.h"
#include "ui/win32/win_ui.h"
#include "unit/ui/win32/win_ui_test_support.h"

#include <atomic>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// Answers the next message box with the caption: checks who owns it and what it says.
class BoxAnswerer {
public:
  // The worker starts in the constructor's body, when Done, Owner and Said are already
  // initialised. It gets its own copy of the caption, so the caller's string need not outlive this
  // call. An answerer must exist before the call that opens the box, because that call blocks the
  // test's thread until the box is answered.
  BoxAnswerer(const char* Caption, int Button) {
    Worker = std::thread([this, Caption = std::string(Caption), Button] {
      // Up to 1000 looks with 10 ms between them, so about ten seconds. If no box turns up, Owner
      // stays null and Said stays empty, and the caller's comparisons fail.
      for (int Try = 0; Try < 1000 && !Done; Try++) {
        const HWND Box = FindWindowA("#32770", Caption.c_str());
        // A box can be found by its caption before it is on the screen; only a visible one is read
        // and answered.
        if (Box != nullptr && IsWindowVisible(Box)) {
          Owner = GetWindow(Box, GW_OWNER);
          char Text[2048] = "";
          // 0xFFFF is the id -1 as a 16-bit word, which a message box gives to the control with
          // its text. Owner and text are read before the answer is posted, since the box is gone
          // after it.
          GetDlgItemTextA(Box, 0xFFFF, Text, sizeof Text);
          Said = Text;
          // Posted, not sent, so the worker does not wait for the box to close. The button's id in
          // a WM_COMMAND has the effect of a click on it.
          PostMessageA(Box, WM_COMMAND, Button, 0);
          Done = true;
          return;
        }
        Sleep(10);
      }
    });
  }
  ~BoxAnswerer() { Finish(); }
  // Waits for the worker; call it before reading Owner or Said, which are plain members written on
  // that thread. After the join the thread is no longer joinable, so the destructor's second call
  // does nothing.
  void Finish() {
    if (Worker.joinable()) Worker.join();
  }

  std::atomic<bool> Done = false;
  HWND Owner = nullptr;
  std::string Said;

private:
  std::thread Worker;
};

using WinUiDeathTest = WinUiTest;

// Compares the table in the code with the string resources linked into the module, entry by entry,
// so that an edit to just one of the two is noticed.
TEST_F(WinUiTest, StringTableIsTheModulesStringTable) {
  const HINSTANCE Module = GetModuleHandleA(nullptr);
  for (const TableString& S : TableStrings()) {
    char Text[256] = "";
    // LoadStringA returns the number of characters copied, and 0 for an id that the module does
    // not have.
    EXPECT_GT(::LoadStringA(Module, S.Id, Text, sizeof Text), 0) << S.Id;
    EXPECT_STREQ(Text, S.Text) << S.Id;
  }
  // MSG_SEEK_ERROR has no string resource, so the lookup must give 0. The last check shows that a
  // message without a text comes back as an empty string, not as null.
  char Text[256] = "unchanged";
  EXPECT_EQ(::LoadStringA(Module, MSG_SEEK_ERROR, Text, sizeof Text), 0);
  EXPECT_STREQ(LoadMessage(MSG_CRC_FAILED), "CRC failed in %s");
  EXPECT_STREQ(LoadMessage(MSG_NOTHING_EXTRACTED), "");
}

TEST_F(WinUiTest, LibrariesComeFromTheSystemFolder) {
  char System[MAX_PATH];
  const UINT Length = GetSystemDirectoryA(System, MAX_PATH);
  ASSERT_GT(Length, 0u);
  for (const char* Name : {"riched32.dll", "riched20.dll", "comctl32.dll"}) {
    const std::string Path = std::string(System) + "\\" + Name;
    // GetModuleHandleA loads nothing. Given a full path it finds a module only if the process
    // already has it from that place, so a library of the same name taken from another folder
    // would fail here.
    EXPECT_NE(GetModuleHandleA(Path.c_str()), nullptr) << Path;
  }
  EXPECT_NE(WinUi().Icon, nullptr);
  EXPECT_NE(WinUi().SidePicture, nullptr);
}

TEST_F(WinUiTest, ManifestAsksForCommonControls6AndNoElevation) {
  const HMODULE Module = GetModuleHandleA(nullptr);
  // Type 24 is the manifest resource type, and 1 is the name under which a program's own manifest
  // is stored.
  const HRSRC Found = FindResourceA(Module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
  ASSERT_NE(Found, nullptr);
  // Resource data has no terminating zero, so the string is built with the size of the resource.
  const std::string Manifest(static_cast<const char*>(LockResource(LoadResource(Module, Found))),
                             SizeofResource(Module, Found));
  // The match is on the exact text, with the line break and the indentation before
  // processorArchitecture; laying out the manifest differently breaks it.
  EXPECT_NE(Manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"\n"
                          "                        processorArchitecture=\"x86\""),
            std::string::npos);
  EXPECT_NE(Manifest.find("<requestedExecutionLevel level=\"asInvoker\""), std::string::npos);
}

// Reads the template from the resources without creating a window, so it needs no display.
// Positions and sizes are in dialog units, not pixels.
TEST_F(WinUiTest, StartDialogTemplateHoldsTheLayout) {
  const DialogTemplate T = ReadDialogTemplate("STARTDLG");
  EXPECT_EQ(T.Caption, "Vexlor self-extracting archive");
  EXPECT_EQ(T.Font, "MS Sans Serif");
  EXPECT_EQ(T.FontSize, 8);
  EXPECT_EQ(T.W, 347);
  EXPECT_EQ(T.H, 224);
  EXPECT_EQ(T.Style, DWORD(DS_SETFONT | DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_VISIBLE |
                           WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX));
  const DWORD Child = WS_CHILD | WS_VISIBLE;
  // The order counts as well as the values: it is the order in which the controls are created, and
  // so the tab order. Controls that are never looked up have the id -1.
  const TemplateItem Expected[] = {
      {IDC_SIDE_PICTURE, "Static", "", 6, 9, 61, 186, Child | SS_BITMAP | SS_REALSIZEIMAGE},
      {-1, "Static", "&Destination folder", 75, 147, 84, 8, Child | SS_LEFT | WS_GROUP},
      {IDC_DESTINATION, "ComboBox", "", 75, 157, 196, 24,
       Child | CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP},
      {IDC_BROWSE, "Button", "Bro&wse...", 278, 156, 60, 14, Child | BS_PUSHBUTTON | WS_TABSTOP},
      {IDC_LOG, "Edit", "", 75, 9, 264, 131,
       Child | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY | WS_VSCROLL | WS_BORDER | WS_TABSTOP},
      {-1, "Static", "Installation progress", 75, 175, 84, 8, Child | SS_LEFT | WS_GROUP},
      {IDC_PROGRESS, "msctls_progress32", "", 75, 185, 264, 10, Child | PBS_SMOOTH | WS_BORDER},
      {-1, "Static", "", 0, 201, 349, 1, Child | SS_ETCHEDHORZ},
      {IDOK, "Button", "Install", 211, 207, 60, 14, Child | BS_DEFPUSHBUTTON | WS_TABSTOP},
      {IDCANCEL, "Button", "Cancel", 278, 207, 60, 14, Child | BS_PUSHBUTTON | WS_TABSTOP},
  };
  // Stops the test on a different count, because the loop uses one index for both lists.
  ASSERT_EQ(T.Items.size(), std::size(Expected));
  for (size_t I = 0; I < T.Items.size(); I++) {
    const TemplateItem& Got = T.Items[I];
    const TemplateItem& Want = Expected[I];
    EXPECT_EQ(Got.Id, Want.Id) << I;
    // Window class names do not depend on case, so the comparison must not either.
    EXPECT_EQ(lstrcmpiA(Got.Class.c_str(), Want.Class.c_str()), 0) << I << " " << Got.Class;
    EXPECT_EQ(Got.Text, Want.Text) << I;
    EXPECT_EQ(Got.X, Want.X) << I;
    EXPECT_EQ(Got.Y, Want.Y) << I;
    EXPECT_EQ(Got.W, Want.W) << I;
    EXPECT_EQ(Got.H, Want.H) << I;
    EXPECT_EQ(Got.Style, Want.Style) << I << std::hex << " " << Got.Style;
  }
}

TEST_F(WinUiTest, StartDialogCreatesEveryControl) {
  REQUIRE_DISPLAY();
  // PlainDialogProc stands in for the real dialog procedure here, so the children are compared
  // just as the template lists them.
  const HWND Dialog =
      CreateDialogParamA(GetModuleHandleA(nullptr), "STARTDLG", nullptr, PlainDialogProc, 0);
  ASSERT_NE(Dialog, nullptr);
  EXPECT_EQ(TextOf(Dialog), "Vexlor self-extracting archive");
  const DialogTemplate T = ReadDialogTemplate("STARTDLG");
  // A dialog creates its controls in template order, each below the one before, so walking the
  // siblings from the first child meets them in the order of T.Items.
  HWND Child = GetWindow(Dialog, GW_CHILD);
  for (const TemplateItem& Item : T.Items) {
    ASSERT_NE(Child, nullptr) << Item.Id;
    // The template stores ids as 16-bit words, so -1 may come back as 65535; the cast to short
    // makes it -1 again.
    EXPECT_EQ(short(GetDlgCtrlID(Child)), Item.Id);
    EXPECT_EQ(lstrcmpiA(ClassOf(Child).c_str(), Item.Class.c_str()), 0) << ClassOf(Child);
    if (Item.Class != "ComboBox") EXPECT_EQ(TextOf(Child), Item.Text) << Item.Id;
    Child = GetWindow(Child, GW_HWNDNEXT);
  }
  // After the last item the chain must be at its end: the dialog has no child that the template
  // does not list.
  EXPECT_EQ(Child, nullptr);
  DestroyWindow(Dialog);
}

// All checks run inside the Init handler, while the dialog exists but is still hidden.
// EndDialog(7) then ends it from there, and 7 must come out of RunStartDialog.
TEST_F(WinUiTest, InitializationSetsUpTheDialogBeforeItIsShown) {
  REQUIRE_DISPLAY();
  Handlers.Init = [](DialogHost& Host) {
    const HWND Dialog = WinUi().Dialog;
    ASSERT_NE(Dialog, nullptr);
    EXPECT_FALSE(IsWindowVisible(Dialog));
    // The place of the log in the template, turned into pixels for this dialog's font.
    const RECT TemplateLogRect = DialogUnits(Dialog, 75, 9, 264, 131);
    const HWND Log = GetDlgItem(Dialog, IDC_LOG);
    // The template has a plain Edit with this id. By now a rich edit control has taken over its id
    // and its rectangle, and the next check shows that it also has the old place after Browse,
    // which keeps the tab order.
    EXPECT_EQ(lstrcmpiA(ClassOf(Log).c_str(), "RichEdit"), 0) << ClassOf(Log);
    EXPECT_TRUE(SameRect(ClientRectOf(Log), TemplateLogRect));
    EXPECT_EQ(GetWindow(GetDlgItem(Dialog, IDC_BROWSE), GW_HWNDNEXT), Log); // tab order
    // 4194304 is 4 * 1024 * 1024 characters.
    EXPECT_EQ(SendMessageA(Log, EM_GETLIMITTEXT, 0, 0), 4194304);
    LOGFONTA DialogFont{};
    // The log's default format must name the same typeface as the dialog's own font, so the face
    // name is taken from the font in use rather than from the template.
    GetObjectA(reinterpret_cast<HFONT>(SendMessageA(Dialog, WM_GETFONT, 0, 0)), sizeof DialogFont,
               &DialogFont);
    CHARFORMATA Format{};
    Format.cbSize = sizeof Format;
    SendMessageA(Log, EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&Format));
    EXPECT_STREQ(Format.szFaceName, DialogFont.lfFaceName);
    EXPECT_NE(SendMessageA(Dialog, WM_GETICON, ICON_BIG, 0), 0);
    EXPECT_NE(SendDlgItemMessageA(Dialog, IDC_SIDE_PICTURE, STM_GETIMAGE, IMAGE_BITMAP, 0), 0);
    char Current[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, Current);
    PathBuffer Destination;
    Host.GetItemText(ITEM_DESTINATION, Destination);
    EXPECT_STREQ(Destination, Current);
    Host.EndDialog(7);
  };
  EXPECT_EQ(RunStartDialog(Handlers), 7);
  EXPECT_EQ(WinUi().Dialog, nullptr);
}

TEST_F(WinUiTest, LogLinesReplaceTheViewerTextAndHighlightErrors) {
  REQUIRE_DISPLAY();
  Handlers.Init = [](DialogHost& Host) {
    const HWND Log = GetDlgItem(WinUi().Dialog, IDC_LOG);
    Globals().LogShown = false;
    Host.ShowViewerText("<b>Press</b>  Install&nbsp;now<br>please");
    // Tags vanish, the two spaces become one, the entity is dropped without leaving a space, and
    // the br tag becomes a line break.
    EXPECT_EQ(TextOf(Log), "Press Installnow\r\nplease");
    LogLine("Extracting %s", "a.txt");
    LogError("CRC failed in %s", "b.txt");
    LogLine("after");
    // The first log line has removed the viewer's text; later lines are appended, each with its
    // own line break. Only the LogError call counts as an error.
    EXPECT_EQ(TextOf(Log), "Extracting a.txt\r\nCRC failed in b.txt\r\nafter\r\n");
    EXPECT_EQ(Globals().ErrorCount, 1);

    // Line starts are asked from the control, because versions of the rich edit control differ in
    // whether a line break counts as one character or two.
    auto LineStart = [Log](int Line) { return int(SendMessageA(Log, EM_LINEINDEX, Line, 0)); };
    auto FormatAt = [Log](int Start, int End) {
      // The format can be read only for the selection, so the range is selected first. In the
      // result, dwMask tells which attributes are the same over the whole range.
      SendMessageA(Log, EM_SETSEL, Start, End);
      CHARFORMATA Format{};
      Format.cbSize = sizeof Format;
      SendMessageA(Log, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&Format));
      return Format;
    };
    const int Plain = LineStart(0), Error = LineStart(1), After = LineStart(2);
    // 16 is the length of "Extracting a.txt"; 19 and 5 below are those of "CRC failed in b.txt"
    // and "after".
    const CHARFORMATA First = FormatAt(Plain, Plain + 16);
    EXPECT_FALSE(First.dwEffects & CFE_BOLD);
    EXPECT_TRUE(First.dwEffects & CFE_AUTOCOLOR);
    const CHARFORMATA Highlighted = FormatAt(Error, Error + 19);
    // The mask bit shows that the whole error line has one weight, and the effect bit that this
    // weight is bold.
    EXPECT_TRUE(Highlighted.dwMask & CFM_BOLD);
    EXPECT_TRUE(Highlighted.dwEffects & CFE_BOLD);
    EXPECT_FALSE(Highlighted.dwEffects & CFE_AUTOCOLOR);
    EXPECT_EQ(Highlighted.crTextColor, RGB(160, 0, 0));
    // The line after an error must be back to normal weight and automatic colour.
    const CHARFORMATA Last = FormatAt(After, After + 5);
    EXPECT_FALSE(Last.dwEffects & CFE_BOLD);
    EXPECT_TRUE(Last.dwEffects & CFE_AUTOCOLOR);

    Host.ClearLog();
    EXPECT_EQ(TextOf(Log), "");
    Host.EndDialog(1);
  };
  EXPECT_EQ(RunStartDialog(Handlers), 1);
}

TEST_F(WinUiTest, ProgressAndPumpReachTheDialog) {
  REQUIRE_DISPLAY();
  Handlers.Init = [this](DialogHost& Host) {
    const HWND Dialog = WinUi().Dialog;
    // 50 of 200 is a quarter, so the bar must stand at 25.
    ShowProgress(200, 50);
    EXPECT_EQ(SendDlgItemMessageA(Dialog, IDC_PROGRESS, PBM_GETPOS, 0, 0), 25);
    // A click on Cancel that waits in the queue is dispatched by the pump, nested in the run.
    PostMessageA(Dialog, WM_COMMAND, IDCANCEL, 0);
    // Other messages may be ahead of the click in the queue, so the pump runs until the handler
    // has counted it, for at most 1000 rounds.
    for (int Round = 0; Round < 1000 && Handlers.Cancels == 0; Round++)
      PumpOneMessage();
    EXPECT_EQ(Handlers.Cancels, 1);
    // SendInstall runs the handler before it returns, so the count is 1 at once. PostInstall only
    // queues the message.
    Host.SendInstall();
    EXPECT_EQ(Handlers.Installs, 1);
    Host.PostInstall(); // handled once the dialog shows
  };
  Handlers.Install = [this](DialogHost& Host) {
    // The first call comes nested from Init, with the dialog still hidden, and must not end it.
    // Installs already includes the current call, so the posted one sees 2 and goes on.
    if (Handlers.Installs < 2) return;
    EXPECT_TRUE(IsWindowVisible(WinUi().Dialog));
    Host.EndDialog(2);
  };
  EXPECT_EQ(RunStartDialog(Handlers), 2);
  EXPECT_EQ(Handlers.Installs, 2);
}

// Each block starts its answerer, makes the blocking call and then joins. All three boxes have the
// same caption, so one answerer must be finished before the next box opens.
TEST_F(WinUiTest, MessageBoxesAreOwnedByTheDialog) {
  REQUIRE_DISPLAY();
  Handlers.Init = [](DialogHost& Host) {
    {
      BoxAnswerer Answer("Error", IDRETRY);
      EXPECT_TRUE(AskRetryWrite("C:\\out\\big.iso"));
      Answer.Finish();
      EXPECT_EQ(Answer.Owner, WinUi().Dialog);
      EXPECT_EQ(Answer.Said, "Write error in the file C:\\out\\big.iso. Probably the disk is full");
    }
    {
      // One error and the exit code for bad data are the state from which the summary must choose
      // the message about corrupt files. Afterwards the Install button reads "Close".
      Globals().ErrorCount = 1;
      Globals().ExitState.Code = EXIT_BAD_DATA;
      BoxAnswerer Answer("Error", IDOK);
      ShowEndOfRunSummary(Host);
      Answer.Finish();
      EXPECT_EQ(Answer.Said, FindTableString(MSG_FILES_CORRUPT));
      EXPECT_EQ(TextOf(GetDlgItem(WinUi().Dialog, IDOK)), "Close");
    }
    {
      BoxAnswerer Answer("Error", IDOK);
      ReportFolderNotAccessible(Host, "Z:\\nowhere");
      Answer.Finish();
      EXPECT_EQ(Answer.Said, "\"Z:\\nowhere\"\nfolder is not accessible");
    }
  };
  EXPECT_EQ(RunStartDialog(Handlers), 0);
  // Reporting the folder leaves the earlier exit code in place. The error count goes from the 1
  // set above to 2.
  EXPECT_EQ(Globals().ExitState.Code, EXIT_BAD_DATA);
  EXPECT_EQ(Globals().ErrorCount, 2);
}

// Install as the driver's handler does it once the run is over.
void CloseWhenFinished(DialogHost& Host) {
  // Does nothing while the run is still going on, so Install handlers can call it once RunFinished
  // is set. RunState is changed before the dialog ends, and the word on stderr is what the death
  // tests look for.
  RunGlobals& G = Globals();
  if (!G.RunFinished) return;
  if (G.FatalExitPending) G.RunState = RUN_CLOSED;
  Host.EndDialog(1);
  std::fprintf(stderr, "closed\n");
}

// EXPECT_EXIT runs the statement in a child process, so the exit does not end the test program.
// Both the exit code 2 and "closed" on stderr are required, so an exit that skips the handler's
// closing branch fails.
TEST_F(WinUiDeathTest, FatalErrorWithoutScriptClosesTheDialogByItself) {
  REQUIRE_DISPLAY();
  Handlers.Init = [](DialogHost& Host) { Host.SendInstall(); };
  Handlers.Install = [](DialogHost& Host) {
    // Install is entered twice: the first call ends in TerminateRun, and the second finds
    // RunFinished set and closes the dialog. Nothing is posted here, so the second call has to
    // come out of TerminateRun itself.
    if (Globals().RunFinished) return CloseWhenFinished(Host);
    TerminateRun(EXIT_FATAL);
  };
  EXPECT_EXIT((void)RunStartDialog(Handlers), ::testing::ExitedWithCode(2), "closed");
}

TEST_F(WinUiDeathTest, FatalErrorAfterLoggingWaitsForClose) {
  REQUIRE_DISPLAY();
  Handlers.Init = [](DialogHost& Host) { Host.SendInstall(); };
  Handlers.Install = [](DialogHost& Host) {
    if (Globals().RunFinished) return CloseWhenFinished(Host);
    LogError("Read error in the file %s", "a.vok");
    // Must be queued before TerminateRun, which ends the process instead of returning. The message
    // waits there until TerminateRun handles messages, and then enters the closing branch above.
    Host.PostInstall(); // the user's click on Close, waiting in the queue
    TerminateRun(EXIT_FATAL);
  };
  EXPECT_EXIT((void)RunStartDialog(Handlers), ::testing::ExitedWithCode(2), "closed");
}

} // namespace
