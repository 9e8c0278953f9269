// Window plumbing shared by the programs that drive the Windows stub's dialogs from outside,
// for the end-to-end tests under Wine.
#pragma once

#include <string>
#include <windows.h>

namespace ui_driver {

// A visible top-level dialog (class #32770) with exactly this caption, or null. A modal
// dialog's owner is disabled, so "enabled only" finds the one that waits for the user.
[[nodiscard]] HWND FindTopDialog(const char* Caption, bool EnabledOnly = true);

// Polls FindTopDialog every PollMs until the dialog shows or TimeoutMs ran out (null).
[[nodiscard]] HWND WaitForDialog(const char* Caption, DWORD TimeoutMs, DWORD PollMs = 50);

// Posted, never sent: a sent click on a button that opens a modal box would not return until
// the box closed. Without such a button the dialog gets the command itself.
void Press(HWND Dialog, int Id);

// Answers a message box with its first button.
void PressFirstButton(HWND Box);

// The window's text, read with a timeout so that a hung window cannot stop the driver.
[[nodiscard]] std::string WindowText(HWND Window);
[[nodiscard]] std::string ControlText(HWND Dialog, int Id);
[[nodiscard]] bool SetControlText(HWND Control, const char* Text);

// Whether the dialog's button Id reads Text (the start dialog's button 1 turns into "Close").
[[nodiscard]] bool ButtonReads(HWND Dialog, int Id, const char* Text);

// Waits until the answered dialog has gone, so that it is never answered twice.
void WaitUntilGone(HWND Window);

[[nodiscard]] bool Exists(const char* Path);

} // namespace ui_driver
