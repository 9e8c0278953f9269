// The text viewer against real windows. Where the system's browser control produces documents
// (Windows) the text is in the viewer window; where it does not (Wine, which has no HTML
// engine here) the placeholder shows the plain form, and the failure is noticed without the
// ten-second wait.

#include "base/report.h"
#include "ui/win32/browser_site.h"
#include "ui/win32/resource_ids.h"
#include "ui/win32/text_viewer.h"
#include "ui/win32/win_ui.h"
#include "unit/ui/win32/win_ui_test_support.h"

#include <cstdio>
#include <exdispid.h>

namespace {

using TextViewerTest = WinUiTest;

// In the plain form a single line break becomes a space, a blank line becomes one line break, and
// a run of spaces becomes one space.
const char PLAIN_TEXT[] = "One\r\nTwo\r\n\r\nThree  four";
const char PLAIN_SHOWN[] = "One Two\r\nThree four";
// Begins with two spaces, so markup has to be recognised behind leading blanks. In the plain form
// they shrink to one, the end of the paragraph gives two line breaks, and the entity is dropped
// together with one of the spaces around it.
const char HTML_TEXT[] =
    "  <HTML><body><p>Read <b>this</b> first.</p>Fish &amp; chips</body></HTML>";
const char HTML_SHOWN[] = " Read this first.\r\n\r\nFish chips";

// Counts only direct children of the dialog; each comparison adds 0 or 1. A count above 1 would
// mean that an old viewer window was left behind.
int ViewerWindows(HWND Dialog) {
  int Count = 0;
  for (HWND Child = GetWindow(Dialog, GW_CHILD); Child != nullptr;
       Child = GetWindow(Child, GW_HWNDNEXT))
    Count += ClassOf(Child) == "VokHtmlClassName";
  return Count;
}

// The text is in the browser control's window over the placeholder, or else the placeholder
// shows its plain form.
void ExpectShown(const TextViewer& Viewer, HWND Placeholder, const char* Plain) {
  // Both outcomes are accepted, and Viewer.Loaded says which set of checks applies. An ASSERT that
  // fails here leaves only this function, not the calling test.
  const HWND Dialog = GetParent(Placeholder);
  if (Viewer.Loaded) {
    ASSERT_NE(Viewer.Window, nullptr);
    EXPECT_EQ(ViewerWindows(Dialog), 1);
    EXPECT_FALSE(IsWindowVisible(Placeholder));
    const RECT Place = ClientRectOf(Placeholder), Shown = ClientRectOf(Viewer.Window);
    // The viewer is one pixel narrower on the left and on the right: a placeholder from 100 to 300
    // gives a viewer from 101 to 299.
    EXPECT_TRUE(SameRect(Shown, RECT{Place.left + 1, Place.top, Place.right - 1, Place.bottom}));
  } else {
    EXPECT_EQ(Viewer.Window, nullptr);
    EXPECT_EQ(ViewerWindows(Dialog), 0);
    // IsWindowVisible is false for any child of a hidden dialog, so during Init the placeholder's
    // own state cannot be told this way and the check passes.
    EXPECT_TRUE(IsWindowVisible(Placeholder) || !IsWindowVisible(Dialog));
    EXPECT_EQ(TextOf(Placeholder), Plain);
  }
  // Under Wine the failure must also have been remembered, not just have happened.
  if (RunningUnderWine()) {
    EXPECT_FALSE(Viewer.Loaded);
    EXPECT_TRUE(BrowserKnownMissing());
  }
}

// Calls the site directly, in place of a browser control. A hidden window of 300 by 200 pixels is
// its host, and every reference taken is given back, so that the last Release can be checked for
// 0.
TEST_F(TextViewerTest, SiteAnswersTheControlsQuestions) {
  const HWND Host = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr,
                                    GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(Host, nullptr);
  BrowserSite* Site = BrowserSite::Create(Host);
  ASSERT_NE(Site, nullptr);
  struct Face {
    REFIID Id;
    HRESULT Result;
  };
  // The refused ones include IOleWindow and IOleInPlaceUIWindow, although the accepted interfaces
  // derive from them.
  const Face Faces[] = {
      {IID_IUnknown, S_OK},
      {IID_IOleClientSite, S_OK},
      {IID_IOleInPlaceSite, S_OK},
      {IID_IOleInPlaceFrame, S_OK},
      {IID_IDispatch, S_OK},
      {IID_IOleWindow, E_NOINTERFACE},
      {IID_IOleContainer, E_NOINTERFACE},
      {IID_IOleInPlaceUIWindow, E_NOINTERFACE},
  };
  void* First = nullptr;
  ASSERT_EQ(Site->QueryInterface(IID_IUnknown, &First), S_OK);
  for (const Face& F : Faces) {
    // Starts as a non-null value, so the test can see that a refused query sets the pointer to
    // null, as COM requires.
    void* Object = reinterpret_cast<void*>(1);
    EXPECT_EQ(Site->QueryInterface(F.Id, &Object), F.Result);
    if (F.Result == S_OK) {
      ASSERT_NE(Object, nullptr);
      // Every COM interface begins with the methods of IUnknown, so the reference can be released
      // without knowing which face was returned.
      static_cast<IUnknown*>(Object)->Release();
    } else {
      EXPECT_EQ(Object, nullptr);
    }
  }
  void* ClientSite = nullptr;
  ASSERT_EQ(Site->QueryInterface(IID_IOleClientSite, &ClientSite), S_OK);
  EXPECT_EQ(ClientSite, First); // IUnknown is the first face
  static_cast<IUnknown*>(ClientSite)->Release();
  static_cast<IUnknown*>(First)->Release();
  EXPECT_EQ(Site->QueryInterface(IID_IDispatch, nullptr), E_POINTER);

  IOleInPlaceFrame* Frame = nullptr;
  // Non-null at the start for the same reason: the site has no document window and must say so
  // with null.
  IOleInPlaceUIWindow* Document = reinterpret_cast<IOleInPlaceUIWindow*>(1);
  RECT Position{}, Clip{};
  OLEINPLACEFRAMEINFO Info{};
  ASSERT_EQ(Site->GetWindowContext(&Frame, &Document, &Position, &Clip, &Info), S_OK);
  EXPECT_EQ(Frame, static_cast<IOleInPlaceFrame*>(Site));
  EXPECT_EQ(Document, nullptr);
  EXPECT_TRUE(SameRect(Position, RECT{0, 0, 300, 200}));
  EXPECT_TRUE(SameRect(Clip, Position));
  // The structure was zeroed above, so the site has filled in the size itself: five members of
  // four bytes in a 32-bit program.
  EXPECT_EQ(Info.cb, 20u);
  EXPECT_EQ(Info.hwndFrame, Host);
  // GetWindowContext added a reference for the frame. With it released, the one from Create is
  // left.
  EXPECT_EQ(Frame->Release(), 1u);

  DISPID Ids[2] = {7, 7};
  LPOLESTR Names[2] = {const_cast<LPOLESTR>(L"a"), const_cast<LPOLESTR>(L"b")};
  EXPECT_EQ(Site->GetIDsOfNames(IID_NULL, Names, 2, 0, Ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(Ids[0], DISPID_UNKNOWN);
  EXPECT_EQ(Ids[1], DISPID_UNKNOWN);
  // The site answers that it has no such member, yet it takes note of the event: NavigationFailed
  // is how a failed load becomes known.
  EXPECT_EQ(Site->Invoke(DISPID_NAVIGATEERROR, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr,
                         nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);
  EXPECT_TRUE(Site->NavigationFailed);

  HWND Window = nullptr;
  EXPECT_EQ(Site->GetWindow(&Window), S_OK);
  EXPECT_EQ(Window, Host);
  DestroyWindow(Host);
  // With the host destroyed the site must report that it has no window rather than hand out a dead
  // handle.
  EXPECT_EQ(Site->GetWindow(&Window), S_FALSE);
  // Gives up the last reference; Site must not be used after this.
  EXPECT_EQ(Site->Release(), 0u);
}

// The first text is shown from Init, while the dialog is hidden. The posted Install goes on once
// it is visible, as the screenshots need.
TEST_F(TextViewerTest, TextsInPlaceOfTheLogUntilItsFirstLine) {
  REQUIRE_DISPLAY();
  Handlers.Init = [](DialogHost& Host) {
    const HWND Log = GetDlgItem(WinUi().Dialog, IDC_LOG);
    const DWORD Start = GetTickCount();
    Host.ShowViewerText(PLAIN_TEXT);
    std::printf("first text shown in %lu ms, %s\n", GetTickCount() - Start,
                WinUi().StartViewer.Loaded ? "by the browser control" : "as plain text");
    ExpectShown(WinUi().StartViewer, Log, PLAIN_SHOWN);
    Host.PostInstall();
  };
  Handlers.Install = [](DialogHost& Host) {
    const HWND Dialog = WinUi().Dialog;
    const HWND Log = GetDlgItem(Dialog, IDC_LOG);
    EXPECT_TRUE(IsWindowVisible(Dialog));
    SaveScreenshot(Dialog, "viewer_plain");
    // The script's text after the default one: it replaces the first.
    Host.ShowViewerText(HTML_TEXT);
    ExpectShown(WinUi().StartViewer, Log, HTML_SHOWN);
    // Replacing a text must not stack a second viewer window on the first.
    EXPECT_LE(ViewerWindows(Dialog), 1);
    SaveScreenshot(Dialog, "viewer_html");
    // The first log line takes the viewer's place.
    LogLine("Extracting %s", "a.txt");
    // The first log line closes the viewer and shows the log again, without the plain form that
    // may have stood in it.
    EXPECT_EQ(ViewerWindows(Dialog), 0);
    EXPECT_EQ(WinUi().StartViewer.Window, nullptr);
    EXPECT_TRUE(IsWindowVisible(Log));
    EXPECT_EQ(TextOf(Log), "Extracting a.txt\r\n");
    Host.EndDialog(1);
  };
  EXPECT_EQ(RunStartDialog(Handlers), 1);
  EXPECT_FALSE(WinUi().StartViewer.OleReady); // undone with the dialog
}

TEST_F(TextViewerTest, ShowTextOnAPlainEditPlaceholder) {
  REQUIRE_DISPLAY();
  // The template's own multi-line edit, as the licence dialog has one.
  const HWND Dialog =
      CreateDialogParamA(GetModuleHandleA(nullptr), "STARTDLG", nullptr, PlainDialogProc, 0);
  ASSERT_NE(Dialog, nullptr);
  const HWND Edit = GetDlgItem(Dialog, IDC_LOG);
  // A viewer of the test's own, apart from WinUi().StartViewer, so the test must also close it.
  TextViewer Viewer;
  ShowText(Viewer, GetModuleHandleA(nullptr), Edit, "License\r\n\r\n\r\n1.  Use  it.");
  EXPECT_TRUE(Viewer.OleReady);
  // Three line breaks in a row become two, one fewer than in the text.
  ExpectShown(Viewer, Edit, "License\r\n\r\n1. Use it.");
  // Shows a second text in the same viewer without closing it in between.
  ShowText(Viewer, GetModuleHandleA(nullptr), Edit, "<p>Second</p>");
  ExpectShown(Viewer, Edit, "Second\r\n\r\n");
  EXPECT_EQ(Viewer.Text, nullptr); // the caller's text is not kept
  // Closed while the dialog still exists, because the viewer's window is a child of it. This also
  // undoes the OLE set-up that ShowText made.
  CloseViewer(Viewer);
  EXPECT_FALSE(Viewer.OleReady);
  EXPECT_EQ(ViewerWindows(Dialog), 0);
  DestroyWindow(Dialog);
}

} // namespace
