/*
 * Shows a text in a hosted web browser control and falls back to the placeholder when that fails.
 * ShowText creates the viewer window, whose WM_CREATE builds the browser, navigates it to a blank
 * page and loads the composed document from a memory stream, so the outcome is known when window
 * creation returns. The wait for the blank page dispatches messages, so other code of the dialog
 * can run, and even destroy the viewer, in the middle of a load. Destroying the window releases
 * the browser; this has to come before OLE is shut down.
 */
#include "ui/win32/text_viewer.h"

#include "base/bounded_string.h"
#include "base/heap.h"
#include "fs/platform.h"
#include "ui/text_convert.h"
#include "ui/win32/browser_site.h"
#include "ui/win32/win_ui.h"

#include <cstring>
#include <exdispid.h>
#include <initializer_list>

namespace {

constexpr char VIEWER_CLASS[] = "VokHtmlClassName";
constexpr UINT VIEWER_CLASS_STYLE = CS_DBLCLKS | CS_OWNDC | CS_SAVEBITS;
constexpr DWORD DOCUMENT_WAIT_MS = 10000;
// While nothing is pending, the wait for the document sleeps this long between looks.
constexpr DWORD DOCUMENT_POLL_MS = 10;

// Set when the control cannot be created or gives no document, and not reset while the process
// runs; CreateBrowser then skips the browser, which spares later texts the wait.
bool BrowserMissing = false;

// Room for a text in any of its forms: the HTML of a plain text is at most six times longer
// (a blank becomes "&nbsp;"), plus the document's head and the default style.
size_t WorkingSize(const char* Text) {
  // Ten blanks, for example, get 6 * 10 + 256 = 316 bytes.
  return 6 * std::strlen(Text) + 256;
}

// Accepts a null control. A result that is not null carries a reference which the caller must
// release.
template <typename Interface> Interface* QueryControl(IUnknown* Control, REFIID Id) {
  void* Found = nullptr;
  if (Control == nullptr || FAILED(Control->QueryInterface(Id, &Found))) return nullptr;
  return static_cast<Interface*>(Found);
}

bool IsWindows95() {
  OSVERSIONINFOA Version{};
  Version.dwOSVersionInfoSize = sizeof Version;
  if (!GetVersionExA(&Version)) return false;
  // On this platform the high word of the build number holds the version, so only the low word is
  // compared.
  return Version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS && LOWORD(Version.dwBuildNumber) < 1998;
}

// The ANSI text in Buffer as UTF-8 behind a byte-order mark, in place. False, with the buffer
// unchanged, when a conversion fails or the result does not fit.
bool ConvertToUtf8(char* Buffer, size_t Capacity, size_t& Size) {
  // The length -1 makes this count, and those below, include the terminating zero.
  const int Units = MultiByteToWideChar(CP_ACP, 0, Buffer, -1, nullptr, 0);
  if (Units <= 0) return false;
  auto* Wide = static_cast<WCHAR*>(AllocateMemory(size_t(Units) * sizeof(WCHAR)));
  if (Wide == nullptr) return false;
  bool Done = false;
  if (MultiByteToWideChar(CP_ACP, 0, Buffer, -1, Wide, Units) == Units) {
    const int Bytes = WideCharToMultiByte(CP_UTF8, 0, Wide, -1, nullptr, 0, nullptr, nullptr);
    // The mark takes 3 bytes more. For "abc", Bytes is 4, so 7 bytes must fit, and Size becomes 6
    // because it leaves out the terminator.
    if (Bytes > 0 && size_t(Bytes) + 3 <= Capacity &&
        WideCharToMultiByte(CP_UTF8, 0, Wide, -1, Buffer + 3, Bytes, nullptr, nullptr) == Bytes) {
      Buffer[0] = char(0xEF);
      Buffer[1] = char(0xBB);
      Buffer[2] = char(0xBF);
      Size = 3 + size_t(Bytes) - 1;
      Done = true;
    }
  }
  FreeMemory(Wide);
  return Done;
}

// Waits until the control has a document, dispatching one pending message per look. Gives up
// after 10 seconds, or at once when the control reported that the navigation failed (the
// browser control of some systems never produces a document).
IDispatch* WaitForDocument(TextViewer& Viewer) {
  const DWORD Start = GetTickCount();
  for (;;) {
    // Looked at again on each pass: a message dispatched below may have destroyed the window, and
    // ReleaseBrowser then clears both pointers.
    if (Viewer.Browser == nullptr || Viewer.Site == nullptr) return nullptr;
    IDispatch* Document = nullptr;
    if (SUCCEEDED(Viewer.Browser->get_Document(&Document)) && Document != nullptr) return Document;
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFF00 to
    // 0x00000100 it gives 512 ms.
    if (Viewer.Site->NavigationFailed || GetTickCount() - Start >= DOCUMENT_WAIT_MS) {
      BrowserMissing = true;
      return nullptr;
    }
    // The wait ends early when a message arrives, so input is not held up by the poll interval.
    if (!DispatchOnePendingMessage())
      MsgWaitForMultipleObjects(0, nullptr, FALSE, DOCUMENT_POLL_MS, QS_ALLINPUT);
  }
}

void LoadDocument(TextViewer& Viewer, const char* Text) {
  if (Viewer.Browser == nullptr) return;
  // Navigating to a blank page makes the control create a document object, into which the text can
  // then be loaded. This happens asynchronously, hence the wait further down.
  if (BSTR Blank = SysAllocString(L"about:blank"); Blank != nullptr) {
    VARIANT None;
    VariantInit(&None);
    Viewer.Browser->Navigate(Blank, &None, &None, &None, &None);
    SysFreeString(Blank);
  }
  const size_t Capacity = WorkingSize(Text);
  const HGLOBAL Memory = GlobalAlloc(GPTR, Capacity);
  if (Memory == nullptr) return;
  char* Buffer = static_cast<char*>(Memory); // fixed memory: the handle is the address
  const bool Utf8 = !IsWindows95();
  ComposeViewerDocument(Text, Utf8, Buffer, Capacity);
  size_t Size = std::strlen(Buffer);
  if (Utf8 && !ConvertToUtf8(Buffer, Capacity, Size)) {
    // The browser must not read the ANSI text as the declared UTF-8: spoil the declaration
    // (the first one in the buffer is the head's, which comes before the text).
    if (char* Declared = std::strstr(Buffer, CHARSET_DECLARATION); Declared != nullptr)
      Declared[sizeof CHARSET_DECLARATION - 1] = '_';
  }

  IStream* Stream = nullptr;
  // TRUE hands the memory to the stream, which frees it with its last reference. Only when no
  // stream was made must it be freed here.
  if (FAILED(CreateStreamOnHGlobal(Memory, TRUE, &Stream))) {
    GlobalFree(Memory);
    return;
  }
  // The stream would otherwise also carry the zero bytes after the text.
  ULARGE_INTEGER Length;
  Length.QuadPart = Size;
  Stream->SetSize(Length);
  if (IDispatch* Document = WaitForDocument(Viewer); Document != nullptr) {
    if (auto* Persist = QueryControl<IPersistStreamInit>(Document, IID_IPersistStreamInit)) {
      // The one place that sets Loaded to true; ShowText takes anything else as a failure and uses
      // the fallback.
      Viewer.Loaded = SUCCEEDED(Persist->InitNew()) && SUCCEEDED(Persist->Load(Stream));
      Persist->Release();
    }
    Document->Release();
  }
  Stream->Release();
}

void ConnectEvents(TextViewer& Viewer) {
  auto* Container =
      QueryControl<IConnectionPointContainer>(Viewer.Site->Control, IID_IConnectionPointContainer);
  if (Container == nullptr) return;
  IConnectionPoint* Point = nullptr;
  if (SUCCEEDED(Container->FindConnectionPoint(DIID_DWebBrowserEvents2, &Point))) {
    // On success the reference to the connection point moves to Viewer.Events, where
    // ReleaseBrowser needs it to disconnect; otherwise it is dropped here.
    if (SUCCEEDED(Point->Advise(static_cast<IDispatch*>(Viewer.Site), &Viewer.EventsCookie)))
      Viewer.Events = Point;
    else
      Point->Release();
  }
  Container->Release();
}

void CreateBrowser(TextViewer& Viewer, HWND Window) {
  // NT 4 and older have no usable control; Windows 9x (0) and NT 5 on may have one.
  const uint32_t Nt = NtMajorVersion();
  if ((Nt >= 1 && Nt <= 4) || BrowserMissing) return;
  // This runs inside CreateWindowExA, before ShowText has the handle. Storing it now lets
  // DestroyViewer work when it is called during the wait for the document.
  Viewer.Window = Window;
  Viewer.Site = BrowserSite::Create(Window);
  if (Viewer.Site == nullptr) return;
  BrowserSite& Site = *Viewer.Site;

  CLSID Class;
  void* Control = nullptr;
  if (FAILED(CLSIDFromProgID(L"Shell.Explorer", &Class)) ||
      FAILED(CoCreateInstance(Class, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                              IID_IUnknown, &Control))) {
    // The site stays in Viewer on this and the next early return; ReleaseBrowser cleans up when
    // the window is destroyed.
    BrowserMissing = true;
    return;
  }
  Site.Control = static_cast<IUnknown*>(Control);
  IOleObject* Object = QueryControl<IOleObject>(Site.Control, IID_IOleObject);
  if (Object == nullptr) {
    BrowserMissing = true;
    return;
  }
  // The control gets its site before it is initialized and activated, since it turns to the site
  // for its place in the window.
  Object->SetClientSite(static_cast<IOleClientSite*>(&Site));
  if (auto* Persist = QueryControl<IPersistStreamInit>(Site.Control, IID_IPersistStreamInit)) {
    Persist->InitNew();
    Persist->Release();
  }
  for (const LONG Verb : {OLEIVERB_INPLACEACTIVATE, OLEIVERB_SHOW, OLEIVERB_UIACTIVATE})
    Object->DoVerb(Verb, nullptr, static_cast<IOleClientSite*>(&Site), 0, Window, &Site.Position);
  Object->Release();

  Viewer.Browser = QueryControl<IWebBrowser2>(Site.Control, IID_IWebBrowser2);
  // Offline, the browser takes what a page refers to from its local cache instead of the network.
  if (Viewer.Browser != nullptr) Viewer.Browser->put_Offline(VARIANT_TRUE);
  // Connected before the first navigation, so that the site can learn of its failure and
  // WaitForDocument need not sit out the full 10 seconds.
  ConnectEvents(Viewer);
  LoadDocument(Viewer, Viewer.Text);
}

// Undoes CreateBrowser from whatever point it reached: pointers that were never set are skipped,
// and released ones are cleared, so a second call does nothing. Events are disconnected first, so
// that closing the control no longer reports to the site, and the site goes last because the
// control uses it until it is closed.
void ReleaseBrowser(TextViewer& Viewer) {
  if (Viewer.Events != nullptr) {
    Viewer.Events->Unadvise(Viewer.EventsCookie);
    Viewer.Events->Release();
    Viewer.Events = nullptr;
  }
  if (Viewer.Browser != nullptr) {
    Viewer.Browser->Release();
    Viewer.Browser = nullptr;
  }
  if (Viewer.Site == nullptr) return;
  // Null when the control could not be created; both queries below then find nothing.
  IUnknown* Control = Viewer.Site->Control;
  if (auto* InPlace = QueryControl<IOleInPlaceObject>(Control, IID_IOleInPlaceObject)) {
    InPlace->UIDeactivate();
    InPlace->InPlaceDeactivate();
    InPlace->Release();
  }
  if (auto* Object = QueryControl<IOleObject>(Control, IID_IOleObject)) {
    Object->Close(OLECLOSE_NOSAVE);
    Object->SetClientSite(nullptr);
    Object->Release();
  }
  // The last reference: the site releases the control and goes.
  Viewer.Site->Release();
  Viewer.Site = nullptr;
}

LRESULT CALLBACK ViewerWindowProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam) {
  // WM_NCCREATE comes before WM_CREATE, so the viewer is attached by the time the browser is
  // built. Messages without a viewer get the default handling.
  if (Message == WM_NCCREATE) {
    const auto* Create = reinterpret_cast<const CREATESTRUCTA*>(LParam);
    SetWindowLongPtrA(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(Create->lpCreateParams));
  }
  auto* Viewer = reinterpret_cast<TextViewer*>(GetWindowLongPtrA(Window, GWLP_USERDATA));
  if (Viewer != nullptr) {
    switch (Message) {
    case WM_CREATE:
      CreateBrowser(*Viewer, Window);
      break;
    case WM_SIZE:
      if (Viewer->Site != nullptr) {
        RECT& Position = Viewer->Site->Position;
        // The low word is the width and the high word the height: 0x00C80190 means 400 by 200.
        Position = RECT{0, 0, LOWORD(LParam), HIWORD(LParam)};
        if (auto* InPlace =
                QueryControl<IOleInPlaceObject>(Viewer->Site->Control, IID_IOleInPlaceObject)) {
          InPlace->SetObjectRects(&Position, &Position);
          InPlace->Release();
        }
      }
      break;
    case WM_DESTROY:
      ReleaseBrowser(*Viewer);
      if (Viewer->Window == Window) Viewer->Window = nullptr;
      // Messages that still follow WM_DESTROY must not reach the viewer, which may be reused or
      // gone.
      SetWindowLongPtrA(Window, GWLP_USERDATA, 0);
      break;
    default:
      break;
    }
  }
  return DefWindowProcA(Window, Message, WParam, LParam);
}

void RegisterViewerClass(HINSTANCE Module) {
  WNDCLASSA Class{};
  Class.style = VIEWER_CLASS_STYLE;
  Class.lpfnWndProc = ViewerWindowProc;
  Class.hInstance = Module;
  Class.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512)); // IDC_ARROW
  Class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  Class.lpszClassName = VIEWER_CLASS;
  RegisterClassA(&Class); // a class that is already registered is simply kept
}

} // namespace

void ShowText(TextViewer& Viewer, HINSTANCE Module, HWND Placeholder, const char* Text) {
  if (!Viewer.OleReady) {
    Viewer.OleReady = SUCCEEDED(OleInitialize(nullptr));
    InitializeCommonControls();
  }
  Viewer.Loaded = false;
  ShowWindow(Placeholder, SW_HIDE);
  RegisterViewerClass(Module);
  Viewer.Instance = Module;
  Viewer.Text = Text;
  const HWND Dialog = GetParent(Placeholder);
  RECT Box;
  GetWindowRect(Placeholder, &Box);
  MapWindowPoints(nullptr, Dialog, reinterpret_cast<POINT*>(&Box), 2);

  // An earlier text's window goes first, since Viewer has room for just one window and browser.
  DestroyViewer(Viewer);
  // One pixel narrower on each side: a placeholder from 10 to 310 gives a window from 11 to 309.
  const HWND Window = CreateWindowExA(0, VIEWER_CLASS, "", WS_CHILD, Box.left + 1, Box.top,
                                      Box.right - Box.left - 2, Box.bottom - Box.top, Dialog,
                                      nullptr, Module, &Viewer);
  if (Window != nullptr) {
    Viewer.Window = Window;
    ShowWindow(Window, SW_SHOW);
    UpdateWindow(Window);
  }
  // WM_CREATE was handled within CreateWindowExA, so Loaded is final here. It is also false when
  // the window itself could not be created.
  if (!Viewer.Loaded) {
    DestroyViewer(Viewer);
    ShowWindow(Placeholder, SW_SHOW);
    ShowPlainText(Placeholder, Text);
  }
  Viewer.Text = nullptr;
}

void DestroyViewer(TextViewer& Viewer) {
  if (Viewer.Window != nullptr) DestroyWindow(Viewer.Window);
  Viewer.Window = nullptr;
}

void CloseViewer(TextViewer& Viewer) {
  DestroyViewer(Viewer);
  // DestroyWindow handles WM_DESTROY before it returns, so the browser's interfaces are released
  // by now, as OLE requires. The flag keeps this call paired with a successful OleInitialize.
  if (Viewer.OleReady) OleUninitialize();
  Viewer.OleReady = false;
}

void ShowPlainText(HWND Control, const char* Text) {
  const size_t Capacity = WorkingSize(Text);
  char* Html = static_cast<char*>(AllocateMemory(Capacity));
  if (Html == nullptr) return;
  CopyBounded(Html, Capacity, Text);
  // The plain text grows in place into HTML, which is why the buffer is larger than the text. Both
  // kinds of text then take the same way back to plain form.
  if (!IsHtmlText(Html)) PlainTextToHtml(Html, Capacity);
  const size_t PlainCapacity = std::strlen(Html) + 1;
  if (char* Plain = static_cast<char*>(AllocateMemory(PlainCapacity)); Plain != nullptr) {
    HtmlToPlainText(Html, Plain, PlainCapacity);
    SetWindowTextA(Control, Plain);
    FreeMemory(Plain);
  }
  FreeMemory(Html);
}

bool BrowserKnownMissing() {
  return BrowserMissing;
}
