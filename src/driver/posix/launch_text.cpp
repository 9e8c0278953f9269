#include "driver/posix/launch_text.h"

#include <cstring>

namespace {

constexpr size_t MAX_DESKTOP_ARGUMENTS = 64;

void AppendText(DynArray<char>& Text, const char* S) {
  Text.Append(S, std::strlen(S));
}

[[nodiscard]] bool IsControl(char C) {
  return uint8_t(C) < 0x20 || C == 0x7F;
}

// A value of the desktop entry format's string type: backslashes doubled, control characters
// (a line break would end the entry) made blanks.
void AppendStringValue(DynArray<char>& Text, const char* S) {
  for (; *S != 0; S++) {
    if (*S == '\\')
      AppendText(Text, "\\\\");
    else
      Text.Push(IsControl(*S) ? ' ' : *S);
  }
}

// One argument of Exec, always quoted. Inside quotes ", `, $ and \ take a backslash, and the
// string escaping applied first doubles that backslash; % starts a field code and is doubled.
void AppendExecArgument(DynArray<char>& Text, const char* S) {
  Text.Push('"');
  for (; *S != 0; S++) {
    switch (*S) {
    case '"':
    case '`':
    case '$':
      AppendText(Text, "\\\\");
      Text.Push(*S);
      break;
    case '\\':
      AppendText(Text, "\\\\\\\\");
      break;
    case '%':
      AppendText(Text, "%%");
      break;
    default:
      Text.Push(IsControl(*S) ? ' ' : *S);
      break;
    }
  }
  Text.Push('"');
}

void AppendKey(DynArray<char>& Text, const char* Key, const char* Value) {
  AppendText(Text, Key);
  Text.Push('=');
  AppendStringValue(Text, Value);
  Text.Push('\n');
}

} // namespace

size_t SplitCommandWords(const char* Text, DynArray<char>& Words, const char** Starts,
                         size_t MaxWords) {
  Words.Clear();
  // Offsets first: the array may move while it grows.
  size_t Offsets[MAX_COMMAND_WORDS];
  const size_t Limit = MaxWords < MAX_COMMAND_WORDS ? MaxWords : MAX_COMMAND_WORDS;
  size_t Count = 0;
  const char* P = Text;
  for (;;) {
    while (*P == ' ' || *P == '\t')
      P++;
    if (*P == 0) break;
    const size_t Start = Words.Size();
    bool InQuotes = false;
    for (; *P != 0 && (InQuotes || (*P != ' ' && *P != '\t')); P++) {
      if (*P == '"')
        InQuotes = !InQuotes;
      else
        Words.Push(*P);
    }
    Words.Push(0);
    if (Count < Limit) Offsets[Count++] = Start;
  }
  for (size_t I = 0; I < Count; I++)
    Starts[I] = Words.Begin() + Offsets[I];
  return Count;
}

void BuildDesktopEntry(const DesktopEntryFields& Fields, DynArray<char>& Text) {
  Text.Clear();
  AppendText(Text, "[Desktop Entry]\nType=Application\nVersion=1.0\n");
  AppendKey(Text, "Name", Fields.Name);
  if (Fields.Description[0] != 0) AppendKey(Text, "Comment", Fields.Description);
  AppendText(Text, "Exec=");
  AppendExecArgument(Text, Fields.Target);
  if (Fields.Arguments != nullptr) {
    DynArray<char> Words;
    const char* Starts[MAX_DESKTOP_ARGUMENTS];
    const size_t Count = SplitCommandWords(Fields.Arguments, Words, Starts, MAX_DESKTOP_ARGUMENTS);
    for (size_t I = 0; I < Count; I++) {
      Text.Push(' ');
      AppendExecArgument(Text, Starts[I]);
    }
  }
  Text.Push('\n');
  if (Fields.Folder[0] != 0) AppendKey(Text, "Path", Fields.Folder);
  if (Fields.Icon != nullptr) AppendKey(Text, "Icon", Fields.Icon);
  AppendText(Text, "Terminal=false\n");
  Text.Push(0);
}
