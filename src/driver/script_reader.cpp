#include "driver/script_reader.h"

#include "base/heap.h"
#include "base/report.h"
#include "driver/shell_commands.h"
#include "fs/charset.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr const char* KEYWORDS[SCRIPT_KEYWORD_COUNT] = {
    "Delete",   "Text",    "Title",    "Path",    "Silent",   "Overwrite", "Setup",
    "TempMode", "License", "Presetup", "ExtSign", "Shortcut", "SavePath",
};

constexpr size_t NO_VALUE = SIZE_MAX;

// The value with its environment references expanded. A value whose expansion does not fit
// is taken as it is written.
void ExpandValue(const char* Source, char* Value, size_t Capacity) {
  char Scratch[SCRIPT_LINE_CAPACITY];
  if (!ExpandEnvironment(Source, Scratch, sizeof Scratch))
    CopyBounded(Scratch, sizeof Scratch, Source);
  CopyBounded(Value, Capacity, Scratch);
}

} // namespace

const char* ReadScriptLine(const char* Pos, char* Key, char* Value, size_t Capacity, bool* Cut,
                           bool* SawEquals) {
  if (Cut != nullptr) *Cut = false;
  if (SawEquals != nullptr) *SawEquals = false;
  if (Pos == nullptr || *Pos == 0) return nullptr;

  const size_t Limit = Capacity - 1;
  size_t Stored = 0;
  size_t ValueStart = NO_VALUE;
  const char* P = Pos;
  for (;;) {
    const char C = *P;
    if (C == 0) break;
    if (C == '\n') {
      P++;
      break;
    }
    // A carriage return takes the line feed of a CR LF pair with it, and nothing else: the
    // character after a lone one begins the next line.
    if (C == '\r') {
      P++;
      if (*P == '\n') P++;
      break;
    }
    if (Stored == Limit) {
      if (Cut != nullptr) *Cut = true;
      break;
    }
    P++;
    if (C == '=' && Value != nullptr && ValueStart == NO_VALUE) {
      ValueStart = Stored;
      continue;
    }
    Key[Stored++] = C;
  }
  Key[Stored] = 0;

  if (Value != nullptr) {
    Value[0] = 0;
    if (ValueStart != NO_VALUE) {
      if (SawEquals != nullptr) *SawEquals = true;
      ExpandValue(Key + ValueStart, Value, Capacity);
      Key[ValueStart] = 0;
    }
  }
  return P;
}

const char* NextScriptField(const char* Pos, char* Field, size_t Capacity) {
  if (Pos == nullptr || *Pos == 0) {
    Field[0] = 0;
    return nullptr;
  }
  size_t Length = 0;
  const auto Put = [&](char C) {
    if (Length + 1 < Capacity) Field[Length++] = C;
  };
  bool InQuotes = false;
  const char* P = Pos;
  while (*P != 0) {
    const char C = *P;
    if (C == '"') {
      // Two quotes that make up a whole field ("",) are an empty quoted field, not a quote.
      const bool EmptyField = P == Pos && !InQuotes && P[1] == '"' && (P[2] == ',' || P[2] == 0);
      if (P[1] == '"' && !EmptyField) {
        Put('"');
        P += 2;
      } else if (InQuotes) {
        InQuotes = false;
        P++;
      } else if (std::strchr(P + 1, '"') != nullptr) {
        InQuotes = true;
        P++;
      } else {
        Put('"');
        P++;
      }
      continue;
    }
    if (C == ',' && !InQuotes) {
      P++;
      while (*P == ' ' || *P == '\t')
        P++;
      Field[Length] = 0;
      return P;
    }
    Put(C);
    P++;
  }
  Field[Length] = 0;
  return P;
}

void SplitScriptFields(ScriptLine& Line) {
  const char* P = Line.Value.Data();
  for (ScriptString& Field : Line.Fields)
    P = NextScriptField(P, Field.Data(), ScriptString::CAPACITY);
}

char* ReadTextBlock(const char* Pos) {
  char* Text = static_cast<char*>(AllocateMemory(TEXT_BLOCK_CAPACITY));
  if (Text == nullptr) ReportMemoryError();
  Text[0] = 0;
  size_t Length = 0;
  // The length without the line break that ends the last line. With the limit this keeps the
  // text, a line break and the terminator within the buffer.
  size_t Counted = 0;
  ScriptString Line;
  bool Cut = false;
  const char* P = Pos;
  while ((P = ReadScriptLine(P, Line.Data(), nullptr, ScriptString::CAPACITY, &Cut, nullptr)) !=
         nullptr) {
    if (Length == 0 && Line.Data()[0] == '{') continue;
    if (Line.Data()[0] == '}') break;
    const size_t LineLength = Line.Length();
    if (LineLength + Counted > TEXT_BLOCK_LIMIT) break;
    std::memcpy(Text + Length, Line.Data(), LineLength);
    Length += LineLength;
    // The pieces of a cut line join up again: only a whole line ends with a line break.
    if (!Cut) {
      while (Length > 0 && Text[Length - 1] == ' ')
        Length--;
      Counted = Length;
      Text[Length++] = '\r';
      Text[Length++] = '\n';
    } else {
      Counted = Length;
    }
    Text[Length] = 0;
  }
  return Text;
}

ScriptKeyword FindScriptKeyword(const char* Key) {
  for (int I = 0; I < SCRIPT_KEYWORD_COUNT; I++)
    if (CompareNoCase(Key, KEYWORDS[I]) == 0) return ScriptKeyword(I);
  return KEYWORD_NONE;
}
