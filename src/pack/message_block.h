#pragma once
// The translation block of a self-extractor, made from a translator's file, and the template a
// translator starts from.
//
// The translator's file is UTF-8 text (a byte-order mark is allowed). Each translation is one
// line KEY="TEXT": the key of the English text (eight lower-case hexadecimal digits) and the
// translation between double quotes, in which \n, \r, \t, \" and \\ stand for a line feed, a
// carriage return, a tab, a double quote and a backslash. Lines starting with ";" or "#" and
// empty lines are comments. A line "codepage=N" names the Windows code page of the language
// (1250 to 1257), into which the texts are converted for the Windows stub; the Linux stub takes
// them as UTF-8.
//
// The block is the marker line "***messages***", the translation lines, each ending with CR LF,
// and a zero byte. It goes between the stub and the archive: the stub finds the marker only
// within its first 523,264 bytes, reads at most 65,536 bytes of the block, and the archive
// must still start within the first 524,272 bytes.

#include "archive/block_format.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class MessageTarget {
  WINDOWS, // texts in the language's ANSI code page
  LINUX,   // texts in UTF-8
};

// One text that a translator may translate.
struct TranslatableText {
  bool Dialog = false;    // a dialog caption or control text; otherwise a string-table message
  std::string Extra;      // the dialog's template name
  std::string Text;       // the English text
  uint32_t MessageId = 0; // the string-table ID, shown in the template
};

constexpr size_t MESSAGE_BLOCK_MAX = 65536; // with its zero byte
// The last position the stub's marker scan looks at: 63 steps of 8,176 bytes, then 8,176 more.
constexpr size_t LAST_MARKER_START = 64 * (8192 - 16);
// The last position at which the stub finds the archive's signature.
constexpr size_t LAST_ARCHIVE_START = SEARCH_WINDOW - 16;

// The key of a text: CRC-32 of "s" (a message) or "$" and the dialog's name, then the text.
[[nodiscard]] std::string MessageKey(const TranslatableText& Text);

// The translator's file to fill in: the direction and the dialogs' scale entries, then every
// text with its key, its English original in a comment above it and as the starting value.
[[nodiscard]] std::string MakeMessageTemplate(const std::vector<TranslatableText>& Texts);

// Builds the block from the translator's file. A translation of one of the Known messages must
// keep its printf placeholders, in order (the program formats it with the English arguments).
// On failure Error says what is wrong and where ("line 12: ..."), and nothing is built.
[[nodiscard]] bool BuildMessageBlock(const std::string& File, MessageTarget Target,
                                     const std::vector<TranslatableText>& Known, std::string& Block,
                                     std::string& Error);

// Whether a block of BlockSize bytes may follow Stub: the stub must not hold the marker itself,
// the marker must lie where the stub looks for it, and the archive after the block where the
// stub finds it.
[[nodiscard]] bool CheckMessageBlockPlacement(const std::string& Stub, size_t BlockSize,
                                              std::string& Error);
