#pragma once
// One answer of a terminal prompt: a label such as "[Y]es", translated as a text of the dialog
// "CONSOLE", and the keys that choose it: the character in the brackets of the translation
// ("[J]a" gives "j") and that of the English label.

#include "base/bounded_string.h"
#include "ui/message_table.h"

class PromptLabel {
public:
  explicit PromptLabel(const char* English);

  [[nodiscard]] const char* Text() const { return Label; }
  // The translated key; empty when the translation has no brackets.
  [[nodiscard]] const char* Key() const { return TranslatedKey; }
  // True when the answer's first character is the translated key (Translated) or the English
  // one; ASCII letters match without regard to case.
  [[nodiscard]] bool Answers(const char* Answer, bool Translated) const;

private:
  char Label[DIALOG_TEXT_CAPACITY];
  BoundedString<char, 8> TranslatedKey;
  BoundedString<char, 8> EnglishKey;
};

// The label that the answer picks, translated keys before English ones; -1 for none.
[[nodiscard]] int FindAnswer(const char* Answer, const PromptLabel* Labels, int Count);

// A prompt text of the dialog "CONSOLE" (or of Dialog), translated into Out.
const char* ConsoleText(const char* Text, char (&Out)[DIALOG_TEXT_CAPACITY],
                        const char* Dialog = "CONSOLE");

// The text without its keyboard-accelerator marks ("&Destination folder").
void StripAccelerator(const char* Text, BoundedString<char, 256>& Out);
