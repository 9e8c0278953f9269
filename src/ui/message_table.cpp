#include "ui/message_table.h"

#include "archive/block_format.h"
#include "base/bounded_string.h"
#include "base/crc32.h"
#include "base/format.h"
#include "base/globals.h"
#include "base/heap.h"
#include "fs/file.h"
#include "ui/module_resources.h"

#include <cstring>

namespace {

MessageTable Table;

// The marker is two asterisks followed by the first 11 characters of this text. The whole
// marker never stands in the program, which searches its own file for it.
constexpr char MARKER_TAIL[] = "*messages***";
constexpr size_t MARKER_TAIL_COMPARED = 11;
constexpr size_t MARKER_SIZE = 2 + MARKER_TAIL_COMPARED;
// The scan gives up at the first bytes of the archive's signature: a block lies before it.
constexpr size_t SIGNATURE_PREFIX = 6;
// Room beyond the bytes read, as the block buffer has always had.
constexpr size_t BLOCK_SLACK = 1024;
// A translation on the block's last line is taken to at most this many characters.
constexpr size_t LAST_LINE_LIMIT = 255;

constexpr char FORM_FEED = '\f';

bool IsMarker(const uint8_t* P) {
  return P[0] == '*' && P[1] == '*' && std::memcmp(P + 2, MARKER_TAIL, MARKER_TAIL_COMPARED) == 0;
}

// The position of the marker, or -1 when it is not in the scanned range or the archive's
// signature comes first.
int64_t FindMarker(FileObject& File) {
  uint8_t Signature[SIGNATURE_SIZE];
  MakeSignature(Signature);
  static_assert(MARKER_SIZE <= MARKER_SCAN_OVERLAP && SIGNATURE_PREFIX <= MARKER_SCAN_OVERLAP);
  uint8_t Piece[MARKER_SCAN_PIECE];
  for (int Round = 0; Round < MARKER_SCAN_ROUNDS; Round++) {
    const int64_t Start = File.Tell();
    const int32_t Got = File.Read(Piece, int32_t(sizeof Piece));
    if (Start < 0 || Got < int32_t(MARKER_SCAN_OVERLAP)) return -1;
    for (int32_t I = 0; I <= Got - int32_t(MARKER_SCAN_OVERLAP); I++) {
      if (IsMarker(Piece + I)) return Start + I;
      if (std::memcmp(Piece + I, Signature, SIGNATURE_PREFIX) == 0) return -1;
    }
    // A short read was the end of the file: every byte of it has been looked at.
    if (Got < int32_t(sizeof Piece)) return -1;
    if (!File.TrySeek(Start + Got - int64_t(MARKER_SCAN_OVERLAP), SEEK_FROM_BEGIN)) return -1;
  }
  return -1;
}

// Turns the escapes into their characters and the line ends into form feeds, in place.
// Returns the decoded length.
uint32_t DecodeBlock(char* Text, size_t Size) {
  size_t Out = 0;
  for (size_t In = 0; In < Size && Text[In] != 0; In++) {
    char C = Text[In];
    if (C == '\\' && In + 1 < Size) {
      const char Next = Text[In + 1];
      const char Escaped = Next == 'n'    ? '\n'
                           : Next == 'r'  ? '\r'
                           : Next == 't'  ? '\t'
                           : Next == '"'  ? '"'
                           : Next == '\\' ? '\\'
                                          : 0;
      if (Escaped != 0) {
        C = Escaped;
        In++;
      }
    } else if (C == '\r' || C == '\n') {
      C = FORM_FEED;
    }
    Text[Out++] = C;
  }
  Text[Out] = 0;
  return uint32_t(Out);
}

bool LoadBlock(const char* ModuleName, const WideChar* ModuleNameW) {
  PathBuffer Name;
  if (std::strchr(ModuleName, '\\') == nullptr) {
    const char* Running = Globals().ModulePath;
    const char* LastSeparator = std::strrchr(Running, '\\');
    if (LastSeparator == nullptr) return false;
    Name.Assign(Running);
    Name.Truncate(size_t(LastSeparator - Running) + 1);
    if (!Name.Append(ModuleName)) return false;
    ModuleNameW = nullptr;
  } else {
    Name.Assign(ModuleName);
  }

  FileObject File;
  File.ReportErrors = false;
  if (!File.Open(Name, ModuleNameW)) return false;
  const int64_t Marker = FindMarker(File);
  if (Marker < 0 || !File.TrySeek(Marker, SEEK_FROM_BEGIN)) return false;
  char* Block = static_cast<char*>(AllocateMemory(MESSAGE_BLOCK_LIMIT + BLOCK_SLACK));
  if (Block == nullptr) return false;
  int32_t Got = File.Read(Block, int32_t(MESSAGE_BLOCK_LIMIT));
  if (Got < 0) Got = 0;
  Block[Got] = 0;
  Table.BlockSize = DecodeBlock(Block, size_t(Got));
  Table.BlockText = Block;
  File.Close();
  return true;
}

bool IsTranslatedToRightToLeft() {
  char Direction[DIALOG_TEXT_CAPACITY];
  LocalizeText("LTR", Direction, sizeof Direction, "LTR", TEXT_DIALOG);
  return std::strcmp(Direction, "RTL") == 0;
}

void CopyUnlessSame(const char* Source, char* Dest, size_t Capacity) {
  if (Source != Dest) CopyBounded(Dest, Capacity, Source);
}

// Digits from P up to the first non-digit; 0 when there are none.
int ReadDecimal(const char* P) {
  int Value = 0;
  for (; *P >= '0' && *P <= '9'; P++)
    if (Value <= (INT32_MAX - 9) / 10) Value = Value * 10 + (*P - '0');
  return Value;
}

} // namespace

const MessageTable& Messages() {
  return Table;
}

void ResetMessageTable() {
  FreeMemory(Table.BlockText);
  Table = MessageTable{};
}

void LoadMessageTable(const char* ModuleName, const WideChar* ModuleNameW) {
  ResetMessageTable();
  (void)LoadBlock(ModuleName, ModuleNameW);
  Table.RightToLeft = ModuleHasDialogResource("RTL") || IsTranslatedToRightToLeft();
}

void MakeMessageKey(const char* Text, const char* Extra, TextKind Kind, char (&Key)[9]) {
  const char Prefix = Kind == TEXT_DIALOG ? '$' : 's';
  uint32_t Crc = Crc32(0xFFFFFFFFu, &Prefix, 1);
  if (Extra != nullptr) Crc = Crc32(Crc, Extra, std::strlen(Extra));
  Crc = Crc32(Crc, Text, std::strlen(Text));
  FormatText(Key, sizeof Key, "%08x", unsigned(~Crc));
}

void LocalizeText(const char* Source, char* Dest, size_t Capacity, const char* Extra,
                  TextKind Kind) {
  if (Capacity == 0) return;
  if (Table.BlockText == nullptr) return CopyUnlessSame(Source, Dest, Capacity);
  char Key[9];
  MakeMessageKey(Source, Extra, Kind, Key);
  const char* Line = FindMessageKey(Key);
  if (Line == nullptr) return CopyUnlessSame(Source, Dest, Capacity);

  // The text runs to the end of its line, form feed included; on the last line to at most
  // 255 characters. It ends at the last double quote of that stretch.
  const char* Text = Line + 10;
  const char* LineEnd = std::strchr(Text, FORM_FEED);
  size_t Length =
      LineEnd != nullptr ? size_t(LineEnd - Text) + 1 : BoundedLength(Text, LAST_LINE_LIMIT);
  for (size_t I = Length; I > 0; I--)
    if (Text[I - 1] == '"') {
      Length = I - 1;
      break;
    }
  if (Length > Capacity - 1) Length = Capacity - 1;
  std::memmove(Dest, Text, Length);
  Dest[Length] = 0;
}

const char* FindMessageKey(const char* Key) {
  const char* Line = Table.BlockText;
  if (Line == nullptr) return nullptr;
  while (*Line != 0) {
    // strncmp stops at the block's terminator, which no key holds.
    if (std::strncmp(Line, Key, 8) == 0 && Line[8] == '=' && Line[9] == '"') return Line;
    while (*Line != 0 && *Line != FORM_FEED)
      Line++;
    while (*Line == FORM_FEED)
      Line++;
  }
  return nullptr;
}

bool DialogScale(const char* Name, int& WidthPercent, int& HeightPercent) {
  char Scale[SCALE_TEXT_CAPACITY];
  LocalizeText("", Scale, sizeof Scale, Name, TEXT_DIALOG);
  WidthPercent = HeightPercent = 100;
  if (const char* Star = std::strchr(Scale, '*'); Star != nullptr) {
    WidthPercent = ReadDecimal(Scale);
    HeightPercent = ReadDecimal(Star + 1);
  }
  return WidthPercent != 100 || HeightPercent != 100;
}

const char* LocalizeDialogText(const char* Dialog, const char* Text,
                               char (&Out)[DIALOG_TEXT_CAPACITY]) {
  LocalizeText(Text, Out, sizeof Out, Dialog, TEXT_DIALOG);
  return Out;
}
