#pragma once
// The start dialog as a terminal session: the texts the dialog would show are printed on the
// terminal, and the buttons are answers to prompts. Without a terminal the session presses
// Install by itself, and then Close, so that a run without a terminal always ends.

#include "base/dyn_array.h"
#include "ui/console/console_ui.h"
#include "ui/dialog_host.h"

class ConsoleDialog final : public DialogHost {
public:
  ConsoleDialog(ConsoleUi& Ui, StartDialogHandlers& Handlers);

  void SetItemText(StartDialogItem Item, const char* Text) override;
  void GetItemText(StartDialogItem Item, PathBuffer& Text) override;
  void EnableItem(StartDialogItem Item, bool Enabled) override;
  void FocusItem(StartDialogItem) override {}
  void SetCaption(const char* Text) override { Caption.Assign(Text); }
  void ClearLog() override {}
  void ShowViewerText(const char* Text) override;
  void SendInstall() override { Handlers.OnInstall(*this); }
  void PostInstall() override { InstallPosted = true; }
  void EndDialog(int Result) override;
  [[nodiscard]] bool BrowseForFolder(const char* Title, PathBuffer& Path) override;
  // The licence as pages on the terminal and an Accept/Decline question.
  [[nodiscard]] int RunLicenseDialog(LicenseDialogHandlers& LicenseHandlers) override;

  // Prints the caption, the information text (until the log took its place) and the
  // destination.
  void Show();
  [[nodiscard]] bool Shown() const { return IsShown; }
  [[nodiscard]] bool Ended() const { return IsEnded; }
  [[nodiscard]] int Result() const { return EndResult; }
  [[nodiscard]] bool TakePostedInstall();
  void PressInstall() { Handlers.OnInstall(*this); }
  void PressCancel() { Handlers.OnCancel(*this); }
  // Waits for the user to press a button and presses it; without a terminal presses the next
  // button of Install, Close, Cancel, and at last ends the dialog itself.
  void WaitForUser();

private:
  void WaitWithoutTerminal();
  // The information text, wrapped to the terminal's width.
  void WriteViewerText();
  bool& EnabledFlag(StartDialogItem Item);

  ConsoleUi& Ui;
  StartDialogHandlers& Handlers;
  BoundedString<char, 256> Caption;
  BoundedString<char, 256> InstallText;
  PathBuffer Destination;
  DynArray<char> Viewer; // the information text in its plain form, terminated
  bool InstallEnabled = true;
  bool DestinationEnabled = true;
  bool BrowseEnabled = true;
  bool OtherEnabled = true;
  bool IsShown = false;
  bool IsEnded = false;
  bool InstallPosted = false;
  bool BrowseCancelled = false; // the folder prompt ended with Ctrl-C or end of input
  int EndResult = 0;
  // The buttons pressed by themselves without a terminal.
  bool AutoInstalled = false;
  bool AutoClosed = false;
  bool AutoCancelled = false;
};
