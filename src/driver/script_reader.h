#pragma once
// The script reader: the archive comment read as command lines. A line is a key and, after its
// first "=", a value with environment variables expanded; the value splits into up to six
// comma-separated fields. A Text or License line is followed by a text block. Nothing is ever
// reported: lines that make no sense are ignored or read literally.

#include "base/bounded_string.h"

#include <cstddef>

// The key and value buffers of a line: at most 4,095 characters each.
constexpr size_t SCRIPT_LINE_CAPACITY = 4096;
constexpr size_t SCRIPT_FIELD_COUNT = 6;
// A text block's buffer; a line is not added when the block would pass 65,531 characters.
constexpr size_t TEXT_BLOCK_CAPACITY = 65536;
constexpr size_t TEXT_BLOCK_LIMIT = TEXT_BLOCK_CAPACITY - 5;

using ScriptString = BoundedString<char, SCRIPT_LINE_CAPACITY>;

// The keywords in table order; the index is the command number.
enum ScriptKeyword : int {
  KEYWORD_NONE = -1,
  KEYWORD_DELETE = 0,
  KEYWORD_TEXT = 1,
  KEYWORD_TITLE = 2,
  KEYWORD_PATH = 3,
  KEYWORD_SILENT = 4,
  KEYWORD_OVERWRITE = 5,
  KEYWORD_SETUP = 6,
  KEYWORD_TEMP_MODE = 7,
  KEYWORD_LICENSE = 8,
  KEYWORD_PRESETUP = 9,
  KEYWORD_EXT_SIGN = 10,
  KEYWORD_SHORTCUT = 11,
  KEYWORD_SAVE_PATH = 12,
};
constexpr int SCRIPT_KEYWORD_COUNT = 13;

struct ScriptLine {
  // Everything before the first "=", or the whole line; nothing is trimmed.
  ScriptString Key;
  // Everything after the first "=", environment variables expanded; empty without "=".
  ScriptString Value;
  bool HasValue = false;
  // Value split by NextScriptField; missing fields are empty.
  ScriptString Fields[SCRIPT_FIELD_COUNT];
};

// Reads one line at Pos into Key (Capacity bytes), and, when Value is given, splits it at the
// first "=" and expands the value. A line ends at a line feed, at a carriage return (with the
// line feed after it, if any) or at the end of the text; after Capacity - 1 stored characters
// it is cut (Cut set) and the rest of the physical line is read by the next call. Without a
// Value buffer an "=" is an ordinary character. Returns the position of the next line, or null
// when Pos is null or at the end of the text.
[[nodiscard]] const char* ReadScriptLine(const char* Pos, char* Key, char* Value, size_t Capacity,
                                         bool* Cut, bool* SawEquals);

// Copies the field at Pos into Field (Capacity bytes) and returns where the next field starts,
// or null when there is none (Field is then empty). A comma outside double quotes ends a field
// and the blanks and tabs after it are skipped; quotes are dropped, a doubled quote stands for
// one, and a quote with no other quote after it is kept.
[[nodiscard]] const char* NextScriptField(const char* Pos, char* Field, size_t Capacity);

// Fills the six fields of a line from its value.
void SplitScriptFields(ScriptLine& Line);

// Reads the text block that follows a Text or License line at Pos: the lines up to one that
// begins with "}" or the end of the text, leading "{" lines passed over, each line ended by
// CR LF in place of its trailing blanks (a cut line joins the next one). Returns a new
// buffer of TEXT_BLOCK_CAPACITY bytes that the caller frees; ends the run when it cannot be
// allocated.
[[nodiscard]] char* ReadTextBlock(const char* Pos);

// The command number of Key (compared as a whole, ignoring case), or KEYWORD_NONE.
[[nodiscard]] ScriptKeyword FindScriptKeyword(const char* Key);
