#pragma once
// The extraction's questions on the terminal: what to do with a file that exists already (the
// replace dialog's texts, both files' sizes and dates, its six buttons as single keys) and the
// new name for Rename (an editable line that starts with the old name). The password question
// is the terminal's password prompt. Without a terminal the replace question answers Cancel.

#include "extract/extract_prompts.h"
#include "ui/console/console_ui.h"

// The results of the replace question, as ExtractPrompts::AskReplace returns them.
enum ReplaceAnswer : int {
  REPLACE_ANSWER_YES = 1,
  REPLACE_ANSWER_NO = 2,
  REPLACE_ANSWER_YES_TO_ALL = 3,
  REPLACE_ANSWER_RENAME = 4,
  REPLACE_ANSWER_CANCEL = 5,
  REPLACE_ANSWER_NO_TO_ALL = 6,
};

// A new name keeps at most this many characters, as the rename dialog's edit box.
constexpr size_t RENAME_NAME_LIMIT = 79;

class TerminalExtractPrompts final : public ExtractPrompts {
public:
  explicit TerminalExtractPrompts(ConsoleUi& TheUi) : Ui(TheUi) {}

  int AskReplace(PathBuffer& Name, uint32_t NewSize, uint32_t NewDosTime) override;
  [[nodiscard]] bool AskPasswordText(const char* FileName, PasswordBuffer& Password) override;

private:
  void ShowReplaceQuestion(const char* Name, uint32_t NewSize, uint32_t NewDosTime);
  [[nodiscard]] int AskReplaceButton();
  // True with a new, non-empty name in Name; false when the rename was cancelled or left empty.
  [[nodiscard]] bool AskNewName(PathBuffer& Name);

  ConsoleUi& Ui;
};

// The answer that a key gives in the replace question: the buttons' accelerators (translated,
// then English), Enter for the default button Yes; 0 for any other key.
[[nodiscard]] int ReplaceAnswerForKey(const char* Key);
