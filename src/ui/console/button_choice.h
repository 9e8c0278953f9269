#pragma once
// A dialog's button as an answer on the terminal. Its text, translated as that dialog's own,
// is shown with the accelerator in brackets ("Yes to &All" gives "Yes to [A]ll", "&&" stands
// for "&"), and the accelerator's character is the key that presses it; a text without one
// brackets its first character. The English text's key presses the button as well.

#include "base/bounded_string.h"

using KeyText = BoundedString<char, 8>;

class ButtonChoice {
public:
  // Dialog is the template name the text is translated by.
  ButtonChoice(const char* Dialog, const char* English);

  [[nodiscard]] const char* Label() const { return Shown; }
  [[nodiscard]] const char* Key() const { return TranslatedKey; }
  // True when Pressed (one character) is the translated key (Translated) or the English one;
  // ASCII letters match without regard to case.
  [[nodiscard]] bool IsPressedBy(const char* Pressed, bool Translated) const;

private:
  BoundedString<char, 256> Shown;
  KeyText TranslatedKey;
  KeyText EnglishKey;
};

// The label and key of a button text with its accelerator mark.
void MakeButtonLabel(const char* Text, BoundedString<char, 256>& Label, KeyText& Key);

// The button that the key presses, translated keys before English ones; -1 for none.
[[nodiscard]] int FindPressedButton(const char* Pressed, const ButtonChoice* Buttons, int Count);

// "[Y]es / Yes to [A]ll / ..." for a prompt.
void JoinButtonLabels(const ButtonChoice* Buttons, int Count, BoundedString<char, 1024>& Out);
