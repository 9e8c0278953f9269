#include "ui/console/text_wrap.h"

#include <cstring>

namespace {

bool StartsCharacter(char C) {
  return (uint8_t(C) & 0xC0) != 0x80;
}

// Wraps the line [Line, End) without its line feed.
void WrapLine(const char* Line, const char* End, size_t Width, DynArray<char>& Out) {
  while (Line < End) {
    // The longest piece that fits, and the last blank in it.
    const char* Fits = Line;
    const char* LastBlank = nullptr;
    size_t Characters = 0;
    while (Fits < End) {
      if (StartsCharacter(*Fits) && Characters++ == Width) break;
      if (*Fits == ' ' && Fits > Line) LastBlank = Fits;
      Fits++;
    }
    if (Fits == End) {
      Out.Append(Line, size_t(End - Line));
      break;
    }
    // A blank just beyond the piece breaks as well as one inside it.
    if (*Fits == ' ') LastBlank = Fits;
    const char* Break = LastBlank != nullptr ? LastBlank : Fits;
    Out.Append(Line, size_t(Break - Line));
    Out.Push('\n');
    Line = LastBlank != nullptr ? Break + 1 : Break;
  }
}

} // namespace

void WrapText(const char* Text, size_t Width, DynArray<char>& Out) {
  if (Width == 0) Width = 1;
  for (const char* Line = Text; *Line != 0;) {
    const char* End = std::strchr(Line, '\n');
    const char* LineEnd = End != nullptr ? End : Line + std::strlen(Line);
    WrapLine(Line, LineEnd, Width, Out);
    if (End == nullptr) break;
    Out.Push('\n');
    Line = End + 1;
  }
  Out.Push(0);
}
