#pragma once
// The text viewer: an information or licence text, plain or HTML, shown in place of a
// placeholder control of a dialog. The text goes to the system's web browser control, hosted in
// a child window of the viewer's own class and fed from memory; where the control cannot be
// used (it is missing, old, or never produces a document) the placeholder itself shows the
// text's plain form.

#include <windows.h>
// After windows.h: they need its types.
#include <exdisp.h>
#include <ocidl.h>

class BrowserSite;

struct TextViewer {
  HINSTANCE Instance = nullptr; // set when the window class is registered
  HWND Window = nullptr;        // the viewer window
  BrowserSite* Site = nullptr;  // the control's container, owned
  IWebBrowser2* Browser = nullptr;
  const char* Text = nullptr; // borrowed while ShowText runs
  bool OleReady = false;      // OLE is initialized for this viewer
  bool Loaded = false;        // the last ShowText got the text into the browser control
  // The connection through which the control's navigation events reach the site.
  IConnectionPoint* Events = nullptr;
  DWORD EventsCookie = 0;
};

// Shows Text in place of Placeholder (a control of a dialog). A second call replaces the
// first text. The caller keeps the text: the browser and the fallback both copy it.
void ShowText(TextViewer& Viewer, HINSTANCE Module, HWND Placeholder, const char* Text);
// Destroys the viewer window; the placeholder stays as it is (hidden while the viewer showed).
void DestroyViewer(TextViewer& Viewer);
// The end of the dialog: the window goes and OLE's initialization is undone.
void CloseViewer(TextViewer& Viewer);

// The fallback: the plain form of Text (HtmlToPlainText of its HTML form) becomes the
// control's window text. Left unchanged when memory is short.
void ShowPlainText(HWND Control, const char* Text);

// True once the browser control has failed to give a document in this process: later texts
// go to the fallback at once instead of waiting for it again.
[[nodiscard]] bool BrowserKnownMissing();
