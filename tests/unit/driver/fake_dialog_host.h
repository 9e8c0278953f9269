#pragma once
// A start dialog without a window: records what the handlers do to it, and presses Install at
// once when a handler sends it (as a hidden run's initialization does). Its licence dialog is
// another fake host: it runs the licence handler and, unless that ended it, answers
// LicenseAnswer as the user would.

#include "ui/dialog_host.h"

#include <map>
#include <memory>
#include <string>

class FakeDialogHost final : public DialogHost {
public:
  explicit FakeDialogHost(StartDialogHandlers& TheHandlers) : Handlers(TheHandlers) {}

  void SetItemText(StartDialogItem Item, const char* Text) override { Texts[Item] = Text; }
  // An item that was not set before reads as empty text, and the lookup adds it to Texts.
  void GetItemText(StartDialogItem Item, PathBuffer& Text) override {
    Text.Assign(Texts[Item].c_str());
  }
  void EnableItem(StartDialogItem Item, bool Enabled) override { Enabled_[Item] = Enabled; }
  void FocusItem(StartDialogItem) override {}
  void SetCaption(const char* Text) override { Caption = Text; }
  void ClearLog() override { LogCleared++; }
  void ShowViewerText(const char* Text) override { Viewer = Text; }
  void SendInstall() override { Handlers.OnInstall(*this); }
  void PostInstall() override { InstallPosted = true; }
  // The first result stays; a later call does not replace it.
  void EndDialog(int TheResult) override {
    if (!Ended) Result = TheResult;
    Ended = true;
  }
  bool BrowseForFolder(const char* Title, PathBuffer& Path) override {
    BrowseTitle = Title;
    // An empty BrowseAnswer plays a cancelled dialog and leaves Path as it was.
    if (BrowseAnswer.empty()) return false;
    Path.Assign(BrowseAnswer.c_str());
    return true;
  }

  int RunLicenseDialog(LicenseDialogHandlers& LicenseHandlers) override {
    LicenseRuns++;
    License = std::make_unique<FakeDialogHost>(Handlers);
    LicenseHandlers.OnInit(*License);
    return License->Ended ? License->Result : LicenseAnswer;
  }

  // An item that no handler has enabled or disabled counts as enabled.
  [[nodiscard]] bool IsEnabled(StartDialogItem Item) const {
    const auto It = Enabled_.find(Item);
    return It == Enabled_.end() || It->second;
  }

  StartDialogHandlers& Handlers;
  std::map<StartDialogItem, std::string> Texts;
  std::map<StartDialogItem, bool> Enabled_;
  std::string Caption;
  std::string Viewer;
  std::string BrowseTitle;
  std::string BrowseAnswer;
  int LogCleared = 0;
  bool InstallPosted = false;
  bool Ended = false;
  int Result = -1;
  int LicenseAnswer = 1;
  int LicenseRuns = 0;
  // The last licence dialog, with the caption and text it was given.
  std::unique_ptr<FakeDialogHost> License;
};
