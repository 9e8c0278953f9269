#pragma once
// The pieces of the Windows user interface and the state they share: the module, its icon and
// side picture, the start dialog while it runs (the main window and the owner of message
// boxes) and the handlers it forwards to.

#include "base/bounded_string.h"
#include "ui/dialog_host.h"
#include "ui/win32/text_viewer.h"

#include <windows.h>

struct WinUiState {
  HINSTANCE Instance = nullptr;
  HICON Icon = nullptr;
  HBITMAP SidePicture = nullptr;
  HWND Dialog = nullptr;
  // EndDialog was called: the window must not be shown any more.
  bool DialogEnded = false;
  StartDialogHandlers* Handlers = nullptr;
  // The start dialog's text viewer, in the place of control 103 until the log takes it.
  TextViewer StartViewer;
  // The licence dialog's, in the place of its control 101.
  TextViewer LicenseViewer;
  // The shell's allocator, for the item lists of the folder browser.
  IMalloc* ShellAllocator = nullptr;
};

WinUiState& WinUi();

// The start dialog's procedure: sets the dialog up at WM_INITDIALOG and forwards Install,
// Cancel and Browse to the handlers.
INT_PTR CALLBACK StartDialogProc(HWND Dialog, UINT Message, WPARAM WParam, LPARAM LParam);

// Runs the licence dialog "LICENSEDLG" owned by Owner; its initialization calls
// Handlers.OnInit. Returns 1 when the licence was accepted, 0 when it was declined or the
// dialog could not be shown.
[[nodiscard]] int RunLicenseDialog(HWND Owner, LicenseDialogHandlers& Handlers);

// Every dialog procedure passes each message here first, with the dialog's template name:
// at WM_SETFONT (during creation) a right-to-left table mirrors the dialog, at WM_INITDIALOG
// the dialog is translated and scaled. Never consumes the message.
void DialogHook(HWND Dialog, UINT Message, const char* Name);
// Scales the dialog and its children by the table's scale entry for Name and translates the
// caption and every child's text.
void LocalizeDialog(HWND Dialog, const char* Name);

// Initializes every class of the common controls (progress bar, combo box, ...).
void InitializeCommonControls();

// Replaces the dialog's control 103 by the rich-edit message log (same place, ID, font and tab
// position, 4,194,304 characters). Keeps the template's control when the log cannot be made.
void CreateMessageLog(HWND Dialog);
// Appends one line; a highlighted line is bold dark red, its line break in the default format.
// The first line since the dialog initialized first empties the control (it held the viewer's
// text).
void AppendLogLine(HWND Log, const char* Text, bool Highlighted, bool FirstLine);
void ClearLogControl(HWND Log);

// Switches on completion of file-system paths for an edit or a combo box.
void EnablePathCompletion(HWND Control);
// The shell's folder browser; true when a folder was chosen.
[[nodiscard]] bool BrowseForFolder(HWND Owner, const char* Title, PathBuffer& Path);

// Dispatches at most one pending message of the thread; false when there was none.
bool DispatchOnePendingMessage();
