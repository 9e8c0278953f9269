#include "ui/console/console_dialog.h"

#include "base/globals.h"
#include "base/report.h"
#include "ui/dialog_texts.h"
#include "ui/text_convert.h"

#include <cstring>

namespace {

// A dialog text without its keyboard-accelerator marks.
void StripAccelerator(const char* Text, BoundedString<char, 256>& Out) {
  Out.Clear();
  for (; *Text != 0; Text++)
    if (*Text != '&') Out.Append(*Text);
}

} // namespace

ConsoleDialog::ConsoleDialog(ConsoleUi& TheUi, StartDialogHandlers& TheHandlers)
    : Ui(TheUi), Handlers(TheHandlers), Caption(START_DIALOG_CAPTION),
      InstallText(START_DIALOG_INSTALL_TEXT) {}

bool& ConsoleDialog::EnabledFlag(StartDialogItem Item) {
  switch (Item) {
  case ITEM_INSTALL:
    return InstallEnabled;
  case ITEM_DESTINATION:
    return DestinationEnabled;
  case ITEM_BROWSE:
    return BrowseEnabled;
  default:
    return OtherEnabled;
  }
}

void ConsoleDialog::SetItemText(StartDialogItem Item, const char* Text) {
  if (Item == ITEM_DESTINATION)
    Destination.Assign(Text);
  else if (Item == ITEM_INSTALL)
    InstallText.Assign(Text);
}

void ConsoleDialog::GetItemText(StartDialogItem Item, PathBuffer& Text) {
  if (Item == ITEM_DESTINATION)
    Text.Assign(Destination);
  else if (Item == ITEM_INSTALL)
    Text.Assign(InstallText);
  else
    Text.Clear();
}

void ConsoleDialog::EnableItem(StartDialogItem Item, bool Enabled) {
  EnabledFlag(Item) = Enabled;
}

void ConsoleDialog::ShowViewerText(const char* Text) {
  // The same plain-text form the Windows viewer falls back to.
  const size_t Length = std::strlen(Text);
  DynArray<char> Html;
  Html.Resize(6 * Length + 256);
  CopyBounded(Html.Begin(), Html.Size(), Text);
  if (!IsHtmlText(Html.Begin())) PlainTextToHtml(Html.Begin(), Html.Size());
  Viewer.Resize(std::strlen(Html.Begin()) + 1);
  const size_t PlainLength = HtmlToPlainText(Html.Begin(), Viewer.Begin(), Viewer.Size());
  // A terminal needs no carriage returns.
  size_t Kept = 0;
  for (size_t I = 0; I < PlainLength; I++)
    if (Viewer[I] != '\r') Viewer[Kept++] = Viewer[I];
  Viewer[Kept] = 0;
  Viewer.Resize(Kept + 1);
  if (IsShown && !Globals().LogShown) {
    Ui.WriteTerminal(Viewer.Begin());
    Ui.WriteTerminal("\n");
  }
}

void ConsoleDialog::EndDialog(int Result) {
  if (IsEnded) return;
  IsEnded = true;
  EndResult = Result;
}

bool ConsoleDialog::TakePostedInstall() {
  const bool Posted = InstallPosted;
  InstallPosted = false;
  return Posted;
}

bool ConsoleDialog::BrowseForFolder(const char* Title, PathBuffer& Path) {
  BoundedString<char, 1300> Prompt;
  Prompt.Assign(Title);
  Prompt.Append(" [");
  Prompt.Append(Destination);
  Prompt.Append("]: ");
  const PromptResult Answer = Ui.AskLine(Prompt, Path);
  BrowseCancelled = Answer == PromptResult::ENDED || Answer == PromptResult::INTERRUPTED;
  return Answer == PromptResult::ANSWERED && !Path.Empty();
}

void ConsoleDialog::Show() {
  IsShown = true;
  if (!Ui.HasTerminal()) return;
  Ui.WriteTerminal("\n");
  Ui.WriteTerminal(Caption);
  Ui.WriteTerminal("\n\n");
  if (!Globals().LogShown && Viewer.Size() > 1) {
    Ui.WriteTerminal(Viewer.Begin());
    Ui.WriteTerminal("\n\n");
  }
  BoundedString<char, 256> Label;
  StripAccelerator(START_DIALOG_DESTINATION_LABEL, Label);
  Ui.WriteTerminal(Label);
  Ui.WriteTerminal(": ");
  Ui.WriteTerminal(Destination);
  Ui.WriteTerminal("\n");
}

void ConsoleDialog::WaitForUser() {
  if (!Ui.HasTerminal()) {
    WaitWithoutTerminal();
    return;
  }
  PathBuffer Answer;
  if (Globals().RunFinished) {
    const bool Close = Ui.AskLine("Press Enter to close: ", Answer) == PromptResult::ANSWERED;
    Close ? PressInstall() : PressCancel();
    return;
  }
  if (BrowseEnabled) {
    Handlers.OnBrowse(*this);
    if (BrowseCancelled) {
      PressCancel();
      return;
    }
  }
  for (;;) {
    if (Ui.AskLine("Install? [Y/n] ", Answer) != PromptResult::ANSWERED) {
      PressCancel();
      return;
    }
    const char Key = char(Answer[0] | 0x20);
    if (Answer.Empty() || Key == 'y') {
      PressInstall();
      return;
    }
    if (Key == 'n') {
      PressCancel();
      return;
    }
  }
}

void ConsoleDialog::WaitWithoutTerminal() {
  // Install (as a silent run would), then Close once the run is over; a dialog that is still
  // open after that is cancelled and at last ended here, so that nothing ever waits.
  const bool Finished = Globals().RunFinished;
  if (!Finished && !AutoInstalled) {
    AutoInstalled = true;
    PressInstall();
  } else if (Finished && !AutoClosed) {
    AutoClosed = true;
    PressInstall();
  } else if (!AutoCancelled) {
    AutoCancelled = true;
    PressCancel();
  } else {
    EndDialog(0);
  }
}
