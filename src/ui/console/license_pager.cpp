#include "ui/console/license_pager.h"

#include "base/dyn_array.h"
#include "ui/console/button_choice.h"
#include "ui/console/prompt_label.h"
#include "ui/console/text_wrap.h"
#include "ui/console/viewer_text.h"
#include "ui/dialog_texts.h"

#include <cstring>

namespace {

constexpr char DIALOG_NAME[] = "LICENSEDLG";

// The licence dialog's own host: the licence pass sets its caption and its text, or ends it.
class LicenseSession final : public DialogHost {
public:
  LicenseSession() {
    char Text[DIALOG_TEXT_CAPACITY];
    Caption.Assign(ConsoleText(LICENSE_DIALOG_CAPTION, Text, DIALOG_NAME));
    Viewer.Resize(1);
    Viewer[0] = 0;
  }

  void SetItemText(StartDialogItem, const char*) override {}
  void GetItemText(StartDialogItem, PathBuffer& Text) override { Text.Clear(); }
  void EnableItem(StartDialogItem, bool) override {}
  void FocusItem(StartDialogItem) override {}
  void SetCaption(const char* Text) override { Caption.Assign(Text); }
  void ClearLog() override {}
  void ShowViewerText(const char* Text) override {
    MakeTerminalText(Text, ViewerKind::LICENSE, Viewer);
  }
  void SendInstall() override {}
  void PostInstall() override {}
  void EndDialog(int Result) override {
    if (IsEnded) return;
    IsEnded = true;
    EndResult = Result;
  }
  [[nodiscard]] bool BrowseForFolder(const char*, PathBuffer&) override { return false; }
  [[nodiscard]] int RunLicenseDialog(LicenseDialogHandlers&) override { return 0; }

  [[nodiscard]] bool Ended() const { return IsEnded; }
  [[nodiscard]] int Result() const { return EndResult; }
  [[nodiscard]] const char* CaptionText() const { return Caption; }
  [[nodiscard]] const char* Text() const { return Viewer.Begin(); }

private:
  BoundedString<char, 256> Caption;
  DynArray<char> Viewer;
  bool IsEnded = false;
  int EndResult = 0;
};

enum class Paging { DONE, CANCELLED };

// Shows the wrapped text a page at a time; each page but the last waits for a key.
Paging ShowPages(ConsoleUi& Ui, DynArray<char>& Wrapped, size_t FirstPageLines) {
  char More[DIALOG_TEXT_CAPACITY];
  BoundedString<char, DIALOG_TEXT_CAPACITY> Prompt(ConsoleText(CONSOLE_MORE_PROMPT, More));
  Prompt.Append(' ');
  const size_t Length = std::strlen(Wrapped.Begin());
  const size_t PageLines = Ui.TerminalRows() > 2 ? Ui.TerminalRows() - 1 : 1;
  size_t Start = 0;
  size_t Lines = FirstPageLines;
  while (Start < Length) {
    const size_t End = PageEnd(Wrapped.Begin(), Start, Lines);
    const char Kept = Wrapped[End];
    Wrapped[End] = 0;
    Ui.WriteTerminal(Wrapped.Begin() + Start);
    Wrapped[End] = Kept;
    if (End >= Length) return Paging::DONE;
    Start = End;
    Lines = PageLines;
    for (;;) {
      KeyText Key;
      const PromptResult Got = Ui.ReadKey(Prompt, Key);
      Ui.ClearPromptLine();
      if (Got != PromptResult::ANSWERED) return Paging::CANCELLED;
      if (Key[0] == 'q' || Key[0] == 'Q') return Paging::DONE;
      if (Key[0] == ' ' || Key[0] == '\n') break;
    }
  }
  return Paging::DONE;
}

// Accept (Enter, as the dialog's default button) or Decline.
int AskAcceptance(ConsoleUi& Ui) {
  const ButtonChoice Buttons[2] = {ButtonChoice(DIALOG_NAME, LICENSE_DIALOG_ACCEPT_TEXT),
                                   ButtonChoice(DIALOG_NAME, LICENSE_DIALOG_DECLINE_TEXT)};
  BoundedString<char, 1024> Prompt;
  JoinButtonLabels(Buttons, 2, Prompt);
  Prompt.Append(" (Enter: ");
  Prompt.Append(Buttons[0].Label());
  Prompt.Append(")? ");
  for (;;) {
    KeyText Key;
    if (Ui.ReadKey(Prompt, Key) != PromptResult::ANSWERED) {
      Ui.WriteTerminal("\n");
      return 0;
    }
    const int Chosen = Key[0] == '\n' ? 0 : FindPressedButton(Key, Buttons, 2);
    if (Chosen < 0) {
      Ui.ClearPromptLine();
      continue;
    }
    Ui.WriteTerminal(Buttons[Chosen].Label());
    Ui.WriteTerminal("\n");
    return Chosen == 0 ? 1 : 0;
  }
}

} // namespace

size_t PageEnd(const char* Text, size_t Start, size_t Lines) {
  size_t End = Start;
  for (size_t Line = 0; Line < (Lines > 0 ? Lines : 1) && Text[End] != 0; Line++) {
    const char* Break = std::strchr(Text + End, '\n');
    End = Break != nullptr ? size_t(Break - Text) + 1 : std::strlen(Text);
  }
  return End;
}

int RunLicensePager(ConsoleUi& Ui, LicenseDialogHandlers& Handlers) {
  LicenseSession Session;
  Handlers.OnInit(Session);
  if (Session.Ended()) return Session.Result() == 1 ? 1 : 0;
  // Nobody can read or accept it.
  if (!Ui.HasTerminal()) return 0;
  Ui.WriteTerminal("\n");
  Ui.WriteTerminal(Session.CaptionText());
  Ui.WriteTerminal("\n\n");
  DynArray<char> Wrapped;
  WrapText(Session.Text(), Ui.TerminalColumns(), Wrapped);
  // The caption and its blank line share the first page.
  const size_t Rows = Ui.TerminalRows();
  const Paging Shown = ShowPages(Ui, Wrapped, Rows > 4 ? Rows - 4 : 1);
  if (Shown == Paging::CANCELLED) return 0;
  Ui.WriteTerminal("\n");
  return AskAcceptance(Ui);
}
