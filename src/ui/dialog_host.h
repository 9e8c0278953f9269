#pragma once
// The start dialog as the portable run logic sees it. The driver implements
// StartDialogHandlers (initialization, Install, Cancel, Browse); ui/ runs the dialog and hands
// each handler a DialogHost through which it reads and changes the dialog. On Windows the host
// is a real modal dialog from the resource template "STARTDLG"; on Linux it is a terminal
// session. Tests drive the handlers through a fake host.

#include "base/bounded_string.h"

// The control IDs of the start dialog. Button 1 reads "Install" and, once the run is over,
// "Close".
enum StartDialogItem : int {
  ITEM_INSTALL = 1,
  ITEM_CANCEL = 2,
  ITEM_DESTINATION = 101,
  ITEM_BROWSE = 102,
  ITEM_LOG = 103,
  ITEM_PROGRESS = 104,
  ITEM_BITMAP = 105,
};

class LicenseDialogHandlers;

class DialogHost {
public:
  virtual void SetItemText(StartDialogItem Item, const char* Text) = 0;
  // The item's text, cut to what the buffer holds (1023 characters).
  virtual void GetItemText(StartDialogItem Item, PathBuffer& Text) = 0;
  virtual void EnableItem(StartDialogItem Item, bool Enabled) = 0;
  virtual void FocusItem(StartDialogItem Item) = 0;
  // The dialog's caption (the script's Title).
  virtual void SetCaption(const char* Text) = 0;
  // Empties the message log (select all, replace with nothing).
  virtual void ClearLog() = 0;
  // Shows an information text, plain or HTML, in the text viewer in place of the log. A later
  // call replaces the text; the first line appended to the log replaces the viewer.
  virtual void ShowViewerText(const char* Text) = 0;
  // Presses Install: SendInstall runs OnInstall now, nested in the caller (during OnInit: before
  // the dialog has ever been shown); PostInstall runs it once the dialog is shown and idle.
  virtual void SendInstall() = 0;
  virtual void PostInstall() = 0;
  // Ends the dialog; RunStartDialog returns Result once the current handler has returned.
  virtual void EndDialog(int Result) = 0;
  // The folder browser owned by the dialog. Returns true when a folder was chosen.
  [[nodiscard]] virtual bool BrowseForFolder(const char* Title, PathBuffer& Path) = 0;
  // Adds Text to the drop-down list of a combo box item (the destination box). A host
  // without such a list ignores it.
  virtual void AddItemListEntry(StartDialogItem /*Item*/, const char* /*Text*/) {}
  // Whether the dialog is on the screen, and hiding it and showing it again (while a program
  // that the script started runs). A host without a window has nothing to hide.
  [[nodiscard]] virtual bool IsShownOnScreen() { return false; }
  virtual void ShowOnScreen(bool /*Shown*/) {}
  // Runs the licence dialog "LICENSEDLG" modally, owned by this dialog. Its initialization
  // calls Handlers.OnInit with the licence dialog's own host (SetCaption, ShowViewerText and
  // EndDialog act on the licence dialog). Returns 1 when the licence was accepted (also when
  // OnInit ended the dialog with 1 before it was seen), 0 when it was declined.
  [[nodiscard]] virtual int RunLicenseDialog(LicenseDialogHandlers& Handlers) = 0;

protected:
  ~DialogHost() = default;
};

class LicenseDialogHandlers {
public:
  // The licence dialog's initialization: runs the script's licence pass with Host and shows the
  // licence text, or ends the dialog at once as accepted when the script has none.
  virtual void OnInit(DialogHost& Host) = 0;

protected:
  ~LicenseDialogHandlers() = default;
};

class StartDialogHandlers {
public:
  // The dialog's initialization. Before it is called the host has made the dialog the main
  // window and the owner of message boxes, set the icon and the bitmap, put the message log in
  // place of control 103, and put the current folder into the destination box (101) with path
  // completion. LogShown is left to the handler.
  virtual void OnInit(DialogHost& Host) = 0;
  // Button 1 (Install, later Close).
  virtual void OnInstall(DialogHost& Host) = 0;
  // Button 2, and closing the window by its system menu (on Linux also Ctrl-C).
  virtual void OnCancel(DialogHost& Host) = 0;
  // Button 102 (Browse).
  virtual void OnBrowse(DialogHost& Host) = 0;

protected:
  ~StartDialogHandlers() = default;
};

// Runs the start dialog modally until a handler ends it and returns the result that it passed
// to EndDialog; -1 when the dialog could not be created. While it runs, the UI's report sink
// (TerminateRun's wait for Close, message-box ownership) addresses this dialog.
[[nodiscard]] int RunStartDialog(StartDialogHandlers& Handlers);
