#include "ui/console/button_choice.h"

#include "ui/console/prompt_label.h"

#include <cstring>
#include <initializer_list>

namespace {

bool IsContinuation(char C) {
  return (uint8_t(C) & 0xC0) == 0x80;
}

char LowerAscii(char C) {
  return C >= 'A' && C <= 'Z' ? char(C - 'A' + 'a') : C;
}

// Appends the character (one UTF-8 sequence) at Text to Label in brackets and to Key; returns
// the position after it.
const char* TakeKeyCharacter(const char* Text, BoundedString<char, 256>& Label, KeyText& Key) {
  Label.Append('[');
  Key.Clear();
  const char* P = Text;
  do {
    Label.Append(*P);
    Key.Append(LowerAscii(*P));
    P++;
  } while (*P != 0 && IsContinuation(*P));
  Label.Append(']');
  return P;
}

} // namespace

void MakeButtonLabel(const char* Text, BoundedString<char, 256>& Label, KeyText& Key) {
  Label.Clear();
  Key.Clear();
  bool Marked = false;
  for (const char* P = Text; *P != 0;) {
    if (*P == '&' && P[1] == '&') {
      Label.Append('&');
      P += 2;
    } else if (*P == '&' && P[1] != 0 && !Marked) {
      Marked = true;
      P = TakeKeyCharacter(P + 1, Label, Key);
    } else if (*P == '&') {
      P++;
    } else {
      Label.Append(*P++);
    }
  }
  if (Marked || Text[0] == 0) return;
  // No accelerator: the first character answers.
  BoundedString<char, 256> Rest(Label);
  Label.Clear();
  const char* After = TakeKeyCharacter(Rest.Data(), Label, Key);
  Label.Append(After);
}

ButtonChoice::ButtonChoice(const char* Dialog, const char* English) {
  char Translated[DIALOG_TEXT_CAPACITY];
  BoundedString<char, 256> EnglishLabel;
  MakeButtonLabel(ConsoleText(English, Translated, Dialog), Shown, TranslatedKey);
  MakeButtonLabel(English, EnglishLabel, EnglishKey);
}

bool ButtonChoice::IsPressedBy(const char* Pressed, bool Translated) const {
  const KeyText& Key = Translated ? TranslatedKey : EnglishKey;
  if (Key.Empty()) return false;
  KeyText Lower;
  for (const char* P = Pressed; *P != 0; P++)
    Lower.Append(LowerAscii(*P));
  return std::strcmp(Lower.Data(), Key.Data()) == 0;
}

int FindPressedButton(const char* Pressed, const ButtonChoice* Buttons, int Count) {
  for (const bool Translated : {true, false})
    for (int I = 0; I < Count; I++)
      if (Buttons[I].IsPressedBy(Pressed, Translated)) return I;
  return -1;
}

void JoinButtonLabels(const ButtonChoice* Buttons, int Count, BoundedString<char, 1024>& Out) {
  Out.Clear();
  for (int I = 0; I < Count; I++) {
    if (I > 0) Out.Append(" / ");
    Out.Append(Buttons[I].Label());
  }
}
