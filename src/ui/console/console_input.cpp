// Key-by-key input on the terminal: single-key answers and a small line editor that can start
// with a text already in the line (a name to change).

#include "ui/console/console_ui.h"

#include <cstring>
#include <unistd.h>

namespace {

constexpr char CTRL_D = 0x04;
constexpr char BACKSPACE = 0x08;
constexpr char CTRL_U = 0x15;
constexpr char ESCAPE = 0x1B;
constexpr char DEL = 0x7F;

// The number of bytes of the UTF-8 sequence that Lead starts; 1 for anything else.
size_t SequenceLength(unsigned char Lead) {
  if (Lead >= 0xF0 && Lead < 0xF8) return 4;
  if (Lead >= 0xE0) return Lead < 0xF0 ? 3 : 1;
  if (Lead >= 0xC0) return 2;
  return 1;
}

bool IsContinuation(char C) {
  return (uint8_t(C) & 0xC0) == 0x80;
}

size_t CharacterCount(const char* Text) {
  size_t Count = 0;
  for (; *Text != 0; Text++)
    if (!IsContinuation(*Text)) Count++;
  return Count;
}

// Cuts Line after Limit characters.
void CutToCharacters(PathBuffer& Line, size_t Limit) {
  size_t Count = 0;
  for (size_t I = 0; Line[I] != 0; I++) {
    if (!IsContinuation(Line[I]) && Count++ == Limit) {
      Line[I] = 0;
      return;
    }
  }
}

// Skips the rest of an escape sequence (an arrow key, a function key) after its ESC.
ByteRead SkipEscapeSequence(int Fd) {
  char C;
  ByteRead Got = ReadTerminalByte(Fd, C);
  if (Got != ByteRead::GOT || (C != '[' && C != 'O')) return Got;
  do
    Got = ReadTerminalByte(Fd, C);
  while (Got == ByteRead::GOT && !(C >= 0x40 && C <= 0x7E));
  return Got;
}

} // namespace

PromptResult ConsoleUi::ReadKey(const char* Prompt, BoundedString<char, 8>& Key) {
  Key.Clear();
  if (!HasTerminal()) return PromptResult::NO_TERMINAL;
  // Key by key before the prompt appears: only keys typed at the prompt answer it.
  TerminalMode Mode(Io.TtyFd, ICANON | ECHO, 0);
  WriteTerminal(Prompt);
  char C;
  switch (ReadTerminalByte(Io.TtyFd, C)) {
  case ByteRead::INTERRUPTED:
    return PromptResult::INTERRUPTED;
  case ByteRead::ENDED:
    return PromptResult::ENDED;
  case ByteRead::GOT:
    break;
  }
  if (C == CTRL_D) return PromptResult::ENDED;
  if (C == '\r') C = '\n';
  Key.Append(C);
  for (size_t More = SequenceLength(uint8_t(C)) - 1; More > 0; More--) {
    const ByteRead Got = ReadTerminalByte(Io.TtyFd, C);
    if (Got == ByteRead::INTERRUPTED) return PromptResult::INTERRUPTED;
    if (Got == ByteRead::ENDED || !IsContinuation(C)) break;
    Key.Append(C);
  }
  return PromptResult::ANSWERED;
}

PromptResult ConsoleUi::EditLine(const char* Prompt, PathBuffer& Line, size_t Limit) {
  if (!HasTerminal()) return PromptResult::NO_TERMINAL;
  CutToCharacters(Line, Limit);
  TerminalMode Mode(Io.TtyFd, ICANON | ECHO, 0);
  WriteTerminal(Prompt);
  const bool Echo = Mode.Active();
  if (Echo) WriteTerminal(Line);
  size_t Length = Line.Length();
  size_t Count = CharacterCount(Line);
  // Removes the last character, and its cell on the screen.
  auto Erase = [&] {
    if (Length == 0) return;
    do
      Length--;
    while (Length > 0 && IsContinuation(Line[Length]));
    Line[Length] = 0;
    Count--;
    if (Echo) WriteAll(Io.TtyFd, "\b \b", 3);
  };
  bool Dropping = false; // the bytes of a character that found no room
  for (;;) {
    char C = 0;
    ByteRead Got = ReadTerminalByte(Io.TtyFd, C);
    if (Got == ByteRead::GOT && C == ESCAPE) {
      Got = SkipEscapeSequence(Io.TtyFd);
      if (Got == ByteRead::GOT) continue;
    }
    if (Got == ByteRead::INTERRUPTED) {
      WriteAll(Io.TtyFd, "\n", 1);
      return PromptResult::INTERRUPTED;
    }
    if (Got == ByteRead::ENDED || (C == CTRL_D && Length == 0)) {
      WriteAll(Io.TtyFd, "\n", 1);
      return PromptResult::ENDED;
    }
    if (C == '\n' || C == '\r') {
      if (Echo) WriteAll(Io.TtyFd, "\n", 1);
      return PromptResult::ANSWERED;
    }
    if (C == DEL || C == BACKSPACE) {
      Erase();
    } else if (C == CTRL_U) {
      while (Length > 0)
        Erase();
    } else if (IsContinuation(C)) {
      if (Dropping || Length == 0 || Length + 1 >= PathBuffer::CAPACITY) continue;
      Line[Length++] = C;
      Line[Length] = 0;
      if (Echo) WriteAll(Io.TtyFd, &C, 1);
    } else if (uint8_t(C) >= 0x20) {
      // Room for the whole sequence, so that a character is never cut.
      Dropping = Count == Limit || Length + 4 >= PathBuffer::CAPACITY;
      if (Dropping) continue;
      Line[Length++] = C;
      Line[Length] = 0;
      Count++;
      if (Echo) WriteAll(Io.TtyFd, &C, 1);
    }
  }
}

PromptResult ReadLine(int Fd, char* Out, size_t Capacity) {
  size_t Length = 0;
  Out[0] = 0;
  for (;;) {
    char C;
    switch (ReadTerminalByte(Fd, C)) {
    case ByteRead::INTERRUPTED:
      return PromptResult::INTERRUPTED;
    case ByteRead::ENDED:
      return Length > 0 ? PromptResult::ANSWERED : PromptResult::ENDED;
    case ByteRead::GOT:
      break;
    }
    if (C == '\n') return PromptResult::ANSWERED;
    if (C != '\r' && Length + 1 < Capacity) {
      Out[Length++] = C;
      Out[Length] = 0;
    }
  }
}
