#include "ui/console/replace_prompt.h"

#include "base/message_id.h"
#include "base/report.h"
#include "fs/finder.h"
#include "fs/posix/system_path.h"
#include "ui/console/button_choice.h"
#include "ui/console/prompt_label.h"
#include "ui/console/size_date_text.h"
#include "ui/dialog_texts.h"
#include "ui/password_prompt.h"

namespace {

constexpr char REPLACE_DIALOG[] = "REPLACEFILEDLG";
constexpr char RENAME_DIALOG[] = "RENAMEDLG";

// The buttons in the order they are offered, with their answers.
constexpr int BUTTON_COUNT = 6;
struct ReplaceButton {
  const char* Text;
  int Answer;
};
constexpr ReplaceButton REPLACE_BUTTONS[BUTTON_COUNT] = {
    {REPLACE_DIALOG_YES_TEXT, REPLACE_ANSWER_YES},
    {REPLACE_DIALOG_YES_ALL_TEXT, REPLACE_ANSWER_YES_TO_ALL},
    {REPLACE_DIALOG_NO_TEXT, REPLACE_ANSWER_NO},
    {REPLACE_DIALOG_NO_ALL_TEXT, REPLACE_ANSWER_NO_TO_ALL},
    {REPLACE_DIALOG_RENAME_TEXT, REPLACE_ANSWER_RENAME},
    {REPLACE_DIALOG_CANCEL_TEXT, REPLACE_ANSWER_CANCEL},
};

struct ReplaceButtons {
  ButtonChoice Choices[BUTTON_COUNT] = {
      ButtonChoice(REPLACE_DIALOG, REPLACE_BUTTONS[0].Text),
      ButtonChoice(REPLACE_DIALOG, REPLACE_BUTTONS[1].Text),
      ButtonChoice(REPLACE_DIALOG, REPLACE_BUTTONS[2].Text),
      ButtonChoice(REPLACE_DIALOG, REPLACE_BUTTONS[3].Text),
      ButtonChoice(REPLACE_DIALOG, REPLACE_BUTTONS[4].Text),
      ButtonChoice(REPLACE_DIALOG, REPLACE_BUTTONS[5].Text),
  };
};

int AnswerForKey(const char* Key, const ReplaceButtons& Buttons) {
  if (Key[0] == '\n') return REPLACE_ANSWER_YES;
  const int Chosen = FindPressedButton(Key, Buttons.Choices, BUTTON_COUNT);
  return Chosen >= 0 ? REPLACE_BUTTONS[Chosen].Answer : 0;
}

// A static text of a dialog, translated, on a line of its own.
void WriteLabel(ConsoleUi& Ui, const char* Dialog, const char* English) {
  char Translated[DIALOG_TEXT_CAPACITY];
  BoundedString<char, 256> Plain;
  StripAccelerator(ConsoleText(English, Translated, Dialog), Plain);
  Ui.WriteTerminal(Plain);
  Ui.WriteTerminal("\n");
}

void WriteIndented(ConsoleUi& Ui, const char* Text) {
  Ui.WriteTerminal("  ");
  Ui.WriteTerminal(Text);
  Ui.WriteTerminal("\n");
}

// A name of the extraction ("\" between folders) as the user knows it on this system.
void ToShownName(const char* Name, PathBuffer& Shown) {
  if (!ToSystemPath(Name, Shown.Data(), PathBuffer::CAPACITY)) Shown.Assign(Name);
}

} // namespace

int ReplaceAnswerForKey(const char* Key) {
  const ReplaceButtons Buttons;
  return AnswerForKey(Key, Buttons);
}

void TerminalExtractPrompts::ShowReplaceQuestion(const char* Name, uint32_t NewSize,
                                                 uint32_t NewDosTime) {
  const locale_t Locale = OpenUserLocale();
  BoundedString<char, 8> Separator;
  ThousandsSeparator(Locale, Separator);
  BoundedString<char, 256> Bytes(LoadMessage(MSG_BYTES));
  BoundedString<char, 256> Modified(LoadMessage(MSG_MODIFIED_ON));
  FactText Fact;

  Ui.WriteTerminal("\n");
  WriteLabel(Ui, REPLACE_DIALOG, REPLACE_DIALOG_CAPTION);
  WriteLabel(Ui, REPLACE_DIALOG, REPLACE_DIALOG_EXISTS_LABEL);
  PathBuffer Shown;
  ToShownName(Name, Shown);
  WriteIndented(Ui, Shown);
  WriteLabel(Ui, REPLACE_DIALOG, REPLACE_DIALOG_QUESTION_LABEL);
  // A file that cannot be looked up shows neither size nor date.
  FoundFile Existing;
  const bool Found = LookupFile(Name, nullptr, Existing);
  const bool IsFolder = Found && Existing.IsFolder;
  if (Found) {
    if (!IsFolder) {
      FormatSizeText(Existing.FileSize, Separator, Bytes, Fact);
      WriteIndented(Ui, Fact);
    }
    if (Existing.WriteTime.HasValue()) {
      FormatModifiedText(Existing.WriteTime, Modified, Locale, Fact);
      WriteIndented(Ui, Fact);
    }
  }
  WriteLabel(Ui, REPLACE_DIALOG, REPLACE_DIALOG_WITH_LABEL);
  if (!IsFolder || NewSize != 0) {
    FormatSizeText(NewSize, Separator, Bytes, Fact);
    WriteIndented(Ui, Fact);
  }
  TimeValue Stored;
  if (ArchivedTime(NewDosTime, Stored)) {
    FormatModifiedText(Stored, Modified, Locale, Fact);
    WriteIndented(Ui, Fact);
  }
  if (Locale != locale_t(0)) freelocale(Locale);
}

int TerminalExtractPrompts::AskReplaceButton() {
  const ReplaceButtons Buttons;
  BoundedString<char, 1024> Prompt;
  JoinButtonLabels(Buttons.Choices, BUTTON_COUNT, Prompt);
  Prompt.Append(" (Enter: ");
  Prompt.Append(Buttons.Choices[0].Label());
  Prompt.Append(")? ");
  for (;;) {
    KeyText Key;
    if (Ui.ReadKey(Prompt, Key) != PromptResult::ANSWERED) {
      Ui.WriteTerminal("\n");
      return REPLACE_ANSWER_CANCEL;
    }
    const int Answer = AnswerForKey(Key, Buttons);
    if (Answer == 0) {
      Ui.ClearPromptLine();
      continue;
    }
    for (int I = 0; I < BUTTON_COUNT; I++)
      if (REPLACE_BUTTONS[I].Answer == Answer) Ui.WriteTerminal(Buttons.Choices[I].Label());
    Ui.WriteTerminal("\n");
    return Answer;
  }
}

bool TerminalExtractPrompts::AskNewName(PathBuffer& Name) {
  Ui.WriteTerminal("\n");
  WriteLabel(Ui, RENAME_DIALOG, RENAME_DIALOG_CAPTION);
  WriteLabel(Ui, RENAME_DIALOG, RENAME_DIALOG_FROM_LABEL);
  PathBuffer Line;
  ToShownName(Name, Line);
  WriteIndented(Ui, Line);
  WriteLabel(Ui, RENAME_DIALOG, RENAME_DIALOG_TO_LABEL);
  if (Ui.EditLine("  ", Line, RENAME_NAME_LIMIT) != PromptResult::ANSWERED || Line.Empty())
    return false;
  ToCorePath(Line.Data());
  Name.Assign(Line);
  return true;
}

int TerminalExtractPrompts::AskReplace(PathBuffer& Name, uint32_t NewSize, uint32_t NewDosTime) {
  // Nobody can answer: as the dialog's Cancel, and nothing waits.
  if (!Ui.HasTerminal()) return REPLACE_ANSWER_CANCEL;
  for (;;) {
    ShowReplaceQuestion(Name, NewSize, NewDosTime);
    const int Answer = AskReplaceButton();
    if (Answer != REPLACE_ANSWER_RENAME) return Answer;
    // An empty or cancelled new name asks the replace question again.
    if (AskNewName(Name)) return REPLACE_ANSWER_RENAME;
  }
}

bool TerminalExtractPrompts::AskPasswordText(const char* FileName, PasswordBuffer& Password) {
  return ShowPasswordPrompt(FileName, Password);
}
