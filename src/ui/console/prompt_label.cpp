#include "ui/console/prompt_label.h"

#include <cstring>
#include <initializer_list>

namespace {

char LowerAscii(char C) {
  return C >= 'A' && C <= 'Z' ? char(C - 'A' + 'a') : C;
}

// The bytes between the first "[" and the "]" after it, when they are one to seven.
void BracketKey(const char* Label, BoundedString<char, 8>& Key) {
  Key.Clear();
  const char* Open = std::strchr(Label, '[');
  if (Open == nullptr) return;
  const char* Close = std::strchr(Open + 1, ']');
  if (Close == nullptr || Close == Open + 1 || Close - Open - 1 >= 8) return;
  for (const char* P = Open + 1; P < Close; P++)
    Key.Append(LowerAscii(*P));
}

// The first character of Answer (one UTF-8 sequence) equals Key.
bool FirstCharacterIs(const char* Answer, const char* Key) {
  const size_t Length = std::strlen(Key);
  if (Length == 0) return false;
  for (size_t I = 0; I < Length; I++)
    if (LowerAscii(Answer[I]) != Key[I]) return false;
  // The answer's character must not go on beyond the key (a longer UTF-8 sequence).
  return (uint8_t(Answer[Length]) & 0xC0) != 0x80;
}

} // namespace

PromptLabel::PromptLabel(const char* English) {
  ConsoleText(English, Label);
  BracketKey(Label, TranslatedKey);
  BracketKey(English, EnglishKey);
}

bool PromptLabel::Answers(const char* Answer, bool Translated) const {
  return FirstCharacterIs(Answer, Translated ? TranslatedKey.Data() : EnglishKey.Data());
}

int FindAnswer(const char* Answer, const PromptLabel* Labels, int Count) {
  for (const bool Translated : {true, false})
    for (int I = 0; I < Count; I++)
      if (Labels[I].Answers(Answer, Translated)) return I;
  return -1;
}

const char* ConsoleText(const char* Text, char (&Out)[DIALOG_TEXT_CAPACITY], const char* Dialog) {
  return LocalizeDialogText(Dialog, Text, Out);
}

void StripAccelerator(const char* Text, BoundedString<char, 256>& Out) {
  Out.Clear();
  for (; *Text != 0; Text++)
    if (*Text != '&') Out.Append(*Text);
}
