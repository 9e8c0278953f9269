#include "ui/console/console_dialog.h"

#include "base/globals.h"
#include "base/report.h"
#include "ui/console/license_pager.h"
#include "ui/console/prompt_label.h"
#include "ui/console/text_wrap.h"
#include "ui/console/viewer_text.h"
#include "ui/dialog_texts.h"

namespace {

constexpr char DIALOG_NAME[] = "STARTDLG";

// A text of the start dialog, translated as the Windows dialog's own.
const char* StartDialogText(const char* Text, char (&Out)[DIALOG_TEXT_CAPACITY]) {
  return ConsoleText(Text, Out, DIALOG_NAME);
}

} // namespace

ConsoleDialog::ConsoleDialog(ConsoleUi& TheUi, StartDialogHandlers& TheHandlers)
    : Ui(TheUi), Handlers(TheHandlers) {
  char Text[DIALOG_TEXT_CAPACITY];
  Caption.Assign(StartDialogText(START_DIALOG_CAPTION, Text));
  InstallText.Assign(StartDialogText(START_DIALOG_INSTALL_TEXT, Text));
}

// Returns a reference so that EnableItem can write through it. Items without a flag of their own
// share OtherEnabled. WaitForUser consults BrowseEnabled before asking for a folder.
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
  MakeTerminalText(Text, ViewerKind::INFORMATION, Viewer);
  if (IsShown && !Globals().LogShown) {
    WriteViewerText();
    Ui.WriteTerminal("\n");
  }
}

void ConsoleDialog::WriteViewerText() {
  DynArray<char> Wrapped;
  WrapText(Viewer.Begin(), Ui.TerminalColumns(), Wrapped);
  Ui.WriteTerminal(Wrapped.Begin());
}

void ConsoleDialog::EndDialog(int Result) {
  // The first result stands; later calls change nothing.
  if (IsEnded) return;
  IsEnded = true;
  EndResult = Result;
}

int ConsoleDialog::RunLicenseDialog(LicenseDialogHandlers& LicenseHandlers) {
  return RunLicensePager(Ui, LicenseHandlers);
}

// Reads and clears the request, so that one PostInstall leads to one press, made by the dialog
// loop rather than inside the handler that posted it.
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
  // Separates giving up from an empty line: both return false, but only giving up makes
  // WaitForUser press Cancel. Path is meaningful only when the result is true.
  BrowseCancelled = Answer == PromptResult::ENDED || Answer == PromptResult::INTERRUPTED;
  return Answer == PromptResult::ANSWERED && !Path.Empty();
}

void ConsoleDialog::Show() {
  // Set even without a terminal, or the dialog loop would call Show again on every round.
  IsShown = true;
  if (!Ui.HasTerminal()) return;
  Ui.WriteTerminal("\n");
  Ui.WriteTerminal(Caption);
  Ui.WriteTerminal("\n\n");
  // A size of 1 is just the terminator, an empty text.
  if (!Globals().LogShown && Viewer.Size() > 1) {
    WriteViewerText();
    Ui.WriteTerminal("\n\n");
  }
  BoundedString<char, 256> Label;
  char Text[DIALOG_TEXT_CAPACITY];
  StripAccelerator(StartDialogText(START_DIALOG_DESTINATION_LABEL, Text), Label);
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
  char Text[DIALOG_TEXT_CAPACITY];
  if (Globals().RunFinished) {
    BoundedString<char, 1024> Prompt(ConsoleText(CONSOLE_PRESS_ENTER_TO_CLOSE, Text));
    Prompt.Append(": ");
    const bool Close = Ui.AskLine(Prompt, Answer) == PromptResult::ANSWERED;
    // After the run the Install button acts as Close, so an entered line, empty or not, closes;
    // Ctrl-C or end of input presses Cancel.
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
  // "Install? [Y/n] ", in the words and keys of the translation.
  const PromptLabel Answers[2] = {PromptLabel(CONSOLE_YES_LABEL), PromptLabel(CONSOLE_NO_LABEL)};
  BoundedString<char, 256> Install;
  StripAccelerator(StartDialogText(START_DIALOG_INSTALL_TEXT, Text), Install);
  BoundedString<char, 300> Prompt(Install);
  Prompt.Append("? [");
  // The default answer is shown in capitals. Only ASCII letters are raised, so the bytes of other
  // UTF-8 characters stay intact.
  for (const char* P = Answers[0].Key(); *P != 0; P++)
    Prompt.Append(*P >= 'a' && *P <= 'z' ? char(*P - 'a' + 'A') : *P);
  Prompt.Append("/");
  Prompt.Append(Answers[1].Key());
  Prompt.Append("] ");
  for (;;) {
    if (Ui.AskLine(Prompt, Answer) != PromptResult::ANSWERED) {
      PressCancel();
      return;
    }
    // An empty line means yes, and an answer that matches neither label asks again.
    const int Chosen = Answer.Empty() ? 0 : FindAnswer(Answer, Answers, 2);
    if (Chosen == 0) {
      PressInstall();
      return;
    }
    if (Chosen == 1) {
      PressCancel();
      return;
    }
  }
}

void ConsoleDialog::WaitWithoutTerminal() {
  // Install (as a silent run would), then Close once the run is over; a dialog that is still
  // open after that is cancelled and at last ended here, so that nothing ever waits.
  const bool Finished = Globals().RunFinished;
  // Each flag is set before its press, so a press that leads back here moves on to the next step.
  // At most three presses can happen before EndDialog: normally Install, Close, Cancel, or just
  // Install and Cancel if the run does not finish.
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
