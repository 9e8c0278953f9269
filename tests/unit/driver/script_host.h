#pragma once
// A dialog for the script's commands to act on, recording what they do, and a report sink
// that answers message boxes as a test chooses.

#include "base/globals.h"
#include "base/heap.h"
#include "ui/dialog_host.h"
#include "unit/extract/test_support.h"

#include <cstdlib>
#include <list>
#include <string>
#include <vector>

class ScriptHost final : public DialogHost {
public:
  void SetItemText(StartDialogItem Item, const char* Text) override {
    if (Item == ITEM_DESTINATION) Destination = Text;
  }
  void GetItemText(StartDialogItem Item, PathBuffer& Text) override {
    Text.Assign(Item == ITEM_DESTINATION ? Destination.c_str() : "");
  }
  void EnableItem(StartDialogItem, bool) override {}
  void FocusItem(StartDialogItem) override {}
  void SetCaption(const char* Text) override {
    Caption = Text;
    CaptionSet = true;
  }
  void ClearLog() override {}
  void ShowViewerText(const char*) override {}
  void SendInstall() override {}
  void PostInstall() override {}
  void EndDialog(int Result) override { Ended.push_back(Result); }
  bool BrowseForFolder(const char*, PathBuffer&) override { return false; }
  void AddItemListEntry(StartDialogItem Item, const char* Text) override {
    if (Item == ITEM_DESTINATION) List.emplace_back(Text);
  }
  bool IsShownOnScreen() override { return Shown; }
  void ShowOnScreen(bool On) override {
    Shown = On;
    Visibility.push_back(On);
  }

  // The licence dialog is this same host, as a script's commands see no difference.
  int RunLicenseDialog(LicenseDialogHandlers& Handlers) override {
    Handlers.OnInit(*this);
    return 1;
  }

  std::string Destination;
  std::vector<std::string> List;
  std::string Caption;
  bool CaptionSet = false;
  std::vector<int> Ended;
  bool Shown = false;
  std::vector<bool> Visibility;
};

// Answers every message box with Answer and records its text and caption.
class AnsweringSink : public test_support::RecordingSink {
public:
  int ShowMessageBox(const char* Text, const char* Caption, unsigned Flags) override {
    Questions.emplace_back(Text);
    Captions.emplace_back(Caption);
    LastFlags = Flags;
    return Answer;
  }
  int Answer = BOX_RESULT_YES;
  std::vector<std::string> Questions;
  std::vector<std::string> Captions;
  unsigned LastFlags = 0;
};

// ResetGlobals, after freeing the texts the commands left.
inline void ResetScriptGlobals() {
  FreeMemory(Globals().InfoText);
  FreeMemory(Globals().LicenseText);
  ResetGlobals();
}

// Sets an environment variable while it lives and puts the old state back.
class ScopedEnvironment {
public:
  ScopedEnvironment(const char* Name, const std::string& Value) : Variable(Name) {
    if (const char* Old = std::getenv(Name); Old != nullptr) {
      HadValue = true;
      OldValue = Old;
    }
    Put(Variable + "=" + Value);
  }
  ~ScopedEnvironment() {
    if (HadValue) {
      Put(Variable + "=" + OldValue);
      return;
    }
    // "NAME" removes the variable in the C library of Linux, "NAME=" in that of Windows.
    if (!Put(Variable)) (void)Put(Variable + "=");
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
  // The environment keeps pointing at the strings putenv gets: they are kept for good.
  static bool Put(const std::string& Setting) {
    static std::list<std::string> Kept;
    Kept.push_back(Setting);
    return putenv(Kept.back().data()) == 0;
  }

  std::string Variable;
  std::string OldValue;
  bool HadValue = false;
};
