/*
 * Turns a translator's text file into the block a self-extractor reads, and writes the file a
 * translator starts from. Both directions meet in MessageKey: the template prints the key of each
 * English text, and the builder uses the same keys to find which placeholders a translation must
 * keep. The builder works line by line, checking, converting and appending each translation, and
 * stops at the first error. The placement check is separate and needs the size of the finished
 * block.
 */
#include "pack/message_block.h"

#include "base/crc32.h"
#include "pack/message_code_pages.h"
#include "pack/name_encoding.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace {

constexpr char MARKER[] = "***messages***";
// What the stub compares: a stub that holds these bytes would find itself.
constexpr char MARKER_COMPARED[] = "***messages**";
constexpr char DIRECTION_TEXT[] = "LTR";
constexpr char CODEPAGE_DIRECTIVE[] = "codepage";

std::string Hex8(uint32_t Value) {
  static const char DIGITS[] = "0123456789abcdef";
  std::string Out(8, '0');
  // Fills from the last digit backwards, so 0x1a2b becomes "00001a2b" with its leading zeros kept.
  for (int I = 7; I >= 0; I--, Value >>= 4)
    Out[size_t(I)] = DIGITS[Value & 15];
  return Out;
}

std::string DialogKey(const std::string& Dialog, const std::string& Text) {
  TranslatableText Entry;
  Entry.Dialog = true;
  Entry.Extra = Dialog;
  Entry.Text = Text;
  return MessageKey(Entry);
}

// The text as it stands between the quotes of a translation line.
std::string Escape(const std::string& Text) {
  std::string Out;
  for (const char C : Text) {
    switch (C) {
    case '\n':
      Out += "\\n";
      break;
    case '\r':
      Out += "\\r";
      break;
    case '\t':
      Out += "\\t";
      break;
    case '"':
      Out += "\\\"";
      break;
    case '\\':
      Out += "\\\\";
      break;
    default:
      Out += C;
    }
  }
  return Out;
}

std::string Trim(const std::string& Text) {
  size_t Start = 0, End = Text.size();
  while (Start < End && (Text[Start] == ' ' || Text[Start] == '\t'))
    Start++;
  // A carriage return is dropped only at the end, which lets files with CR LF line ends parse like
  // those with LF alone.
  while (End > Start && (Text[End - 1] == ' ' || Text[End - 1] == '\t' || Text[End - 1] == '\r'))
    End--;
  return Text.substr(Start, End - Start);
}

bool IsHexDigit(char C) {
  return (C >= '0' && C <= '9') || (C >= 'a' && C <= 'f') || (C >= 'A' && C <= 'F');
}

std::string LineError(size_t Line, const std::string& What) {
  return "line " + std::to_string(Line) + ": " + What;
}

// The text in the stub's encoding: UTF-8 as it is for Linux, the code page for Windows.
bool EncodeText(const std::string& Text, MessageTarget Target, uint32_t CodePage, size_t Line,
                std::string& Out, std::string& Error) {
  const std::u16string Wide = Utf8ToWideString(Text);
  // Utf8ToWideString stops at the first malformed sequence and accepts overlong forms, so a cut or
  // overlong text comes back different from the input. The round trip therefore serves as the
  // validity check.
  if (WideToUtf8(Wide) != Text) {
    Error = LineError(Line, "the text is not valid UTF-8");
    return false;
  }
  Out.clear();
  for (size_t I = 0; I < Wide.size(); I++) {
    char32_t C = Wide[I];
    // Runs before the target is considered, so both stubs get the same rule: of the characters
    // below 0x20 only a raw tab passes.
    if (C < 0x20 && C != '\t') {
      Error = LineError(Line, "control characters are not allowed (write \\n for a line break)");
      return false;
    }
    if (Target == MessageTarget::LINUX) continue;
    // Joins a surrogate pair into one character before the lookup: D83D DE00 gives 0x10000 +
    // 0xF400 + 0x200 = U+1F600.
    if (C >= 0xD800 && C < 0xDC00 && I + 1 < Wide.size())
      C = 0x10000 + ((C - 0xD800) << 10) + (Wide[++I] - 0xDC00);
    char Byte;
    // Code page 0 means that no codepage= line has been read so far. As lines are converted while
    // they are read, that line has to stand above the first translation beyond ASCII.
    if (C >= 0x80 && CodePage == 0) {
      Error = LineError(Line, "a text with characters beyond ASCII needs a codepage= line for "
                              "the Windows stub (one of " +
                                  SupportedCodePages() + ")");
      return false;
    }
    if (!EncodeCharacter(CodePage, C, Byte)) {
      char Code[16];
      std::snprintf(Code, sizeof Code, "U+%04X", unsigned(C));
      Error = LineError(Line, std::string("the character ") + Code + " has no form in code page " +
                                  std::to_string(CodePage));
      return false;
    }
    Out += Byte;
  }
  if (Target == MessageTarget::LINUX) Out = Text;
  return true;
}

// The printf conversions of a text in order ("%s", "%d", ...); "%%" is none.
std::vector<std::string> Placeholders(const std::string& Text) {
  std::vector<std::string> Found;
  for (size_t I = 0; I < Text.size(); I++) {
    if (Text[I] != '%') continue;
    // Skips flags, width, precision and length modifiers to reach the conversion letter: "%5.2f"
    // is taken whole. A space counts as a flag, so "100% done" yields "% d".
    const size_t End = Text.find_first_not_of("-+ #0123456789.*lhzjtIL", I + 1);
    // A percent sign with no conversion letter after it still counts, as "%" for the text "50%",
    // so adding or losing one is noticed.
    if (End == std::string::npos) {
      Found.push_back(Text.substr(I));
      break;
    }
    if (Text[End] != '%') Found.push_back(Text.substr(I, End - I + 1));
    // Continues after the conversion letter; for "%%" this keeps the second sign from starting a
    // placeholder of its own.
    I = End;
  }
  return Found;
}

} // namespace

std::string MessageKey(const TranslatableText& Text) {
  // The prefix keeps a message and a dialog text with the same wording apart. MessageId does not
  // enter the key, so equal messages share one key whatever their IDs.
  const char Prefix = Text.Dialog ? '$' : 's';
  // The running CRC is handed from call to call and complemented once at the end, so the key
  // covers prefix, dialog name and text as one string of bytes.
  uint32_t Crc = Crc32(0xFFFFFFFFu, &Prefix, 1);
  if (Text.Dialog) Crc = Crc32(Crc, Text.Extra.data(), Text.Extra.size());
  Crc = Crc32(Crc, Text.Text.data(), Text.Text.size());
  return Hex8(~Crc);
}

std::string MakeMessageTemplate(const std::vector<TranslatableText>& Texts) {
  std::string Out =
      "; Vexlor self-extractor translation\n"
      ";\n"
      "; Each line KEY=\"TEXT\" translates the English text in the comment above it: replace the\n"
      "; text between the double quotes and keep the key. In a text, \\n is a line break, \\t a\n"
      "; tab, \\\" a double quote and \\\\ a backslash. Keep %s and %d as they are, and one & in "
      "a\n"
      "; dialog text (it marks the shortcut letter). In the terminal's labels the letter in\n"
      "; [brackets] is the key that answers. A line left out keeps its English text. Lines that\n"
      "; start with ; are comments.\n"
      ";\n"
      "; Save the file as UTF-8 and name the Windows code page of the language, into which the\n"
      "; texts are converted for the Windows stub: 1250 Central European, 1251 Cyrillic, 1252\n"
      "; Western European, 1253 Greek, 1254 Turkish, 1255 Hebrew, 1256 Arabic, 1257 Baltic.\n"
      "codepage=1252\n"
      "\n"
      "; The direction of the dialogs: \"RTL\" for a right-to-left language.\n" +
      DialogKey(DIRECTION_TEXT, DIRECTION_TEXT) + "=\"" + DIRECTION_TEXT + "\"\n";

  std::vector<std::string> Dialogs;
  // Collects each dialog once, in order of first appearance. CONSOLE is left out because its texts
  // are terminal prompts, which have no size to scale.
  for (const TranslatableText& Text : Texts)
    if (Text.Dialog && Text.Extra != "CONSOLE" &&
        std::find(Dialogs.begin(), Dialogs.end(), Text.Extra) == Dialogs.end())
      Dialogs.push_back(Text.Extra);
  Out += "\n; The size of each dialog and its controls in percent, width*height (for example\n"
         "; 120*110 for texts that need more room).\n";
  // The size entry of a dialog is keyed by its name with an empty text.
  for (const std::string& Dialog : Dialogs)
    Out += "; " + Dialog + "\n" + DialogKey(Dialog, "") + "=\"100*100\"\n";

  std::string Section;
  for (const TranslatableText& Text : Texts) {
    const std::string Heading =
        Text.Dialog ? (Text.Extra == "CONSOLE" ? "The terminal's prompts" : "Dialog " + Text.Extra)
                    : "Messages";
    // A heading is written only when it differs from the previous one, so Texts should come
    // grouped by dialog; interleaved ones would repeat their headings.
    if (Heading != Section) {
      Out += "\n; --- " + Heading + "\n";
      Section = Heading;
    }
    // The English text is escaped in the comment too: a raw line break would end the comment and
    // leave the rest to be read as a translation line.
    Out += "\n; ";
    Out +=
        Text.Dialog ? Escape(Text.Text) : std::to_string(Text.MessageId) + ": " + Escape(Text.Text);
    Out += "\n" + MessageKey(Text) + "=\"" + Escape(Text.Text) + "\"\n";
  }
  return Out;
}

bool BuildMessageBlock(const std::string& File, MessageTarget Target,
                       const std::vector<TranslatableText>& Known, std::string& Block,
                       std::string& Error) {
  // Every string-table ID the table lacks loads as the empty text, and some of them are used as
  // formats: a translation of the empty text must not hold placeholders either.
  std::map<std::string, std::vector<std::string>> KnownPlaceholders{
      {MessageKey(TranslatableText{}), {}}};
  // Only messages are entered, so the placeholder check further down passes over dialog texts as
  // well as keys it does not know.
  for (const TranslatableText& Entry : Known)
    if (!Entry.Dialog) KnownPlaceholders[MessageKey(Entry)] = Placeholders(Entry.Text);
  std::string Text = File;
  // With the byte-order mark left in place, a comment on the first line would not begin with ; and
  // would be refused.
  if (Text.compare(0, 3, "\xEF\xBB\xBF") == 0) Text.erase(0, 3);
  uint32_t CodePage = 0;
  std::map<std::string, size_t> Seen;
  std::string Lines;
  size_t LineNumber = 0;
  for (size_t Start = 0; Start < Text.size();) {
    size_t End = Text.find('\n', Start);
    // A last line without a line feed ends at the end of the text; Start then moves past the size
    // and the loop stops.
    if (End == std::string::npos) End = Text.size();
    const std::string Line = Trim(Text.substr(Start, End - Start));
    Start = End + 1;
    LineNumber++;
    if (Line.empty() || Line[0] == ';' || Line[0] == '#') continue;

    // Spaces around the name and the equals sign are accepted, since both sides are trimmed.
    if (const size_t Equals = Line.find('=');
        Equals != std::string::npos && Trim(Line.substr(0, Equals)) == CODEPAGE_DIRECTIVE) {
      const std::string Value = Trim(Line.substr(Equals + 1));
      // The limit of five digits keeps the conversion far from overflow. Anything that is not a
      // number becomes 0, which is outside the range 1250 to 1257 and ends in the error below.
      const bool Number = !Value.empty() && Value.size() <= 5 &&
                          Value.find_first_not_of("0123456789") == std::string::npos;
      CodePage = Number ? uint32_t(std::strtoul(Value.c_str(), nullptr, 10)) : 0;
      if (!IsSupportedCodePage(CodePage)) {
        Error = LineError(LineNumber, "the code page must be one of " + SupportedCodePages());
        return false;
      }
      continue;
    }

    // Eleven characters are the shortest valid line: eight digits, the equals sign and two quotes
    // around an empty text. Testing the size first keeps the fixed indexes in range, and stops a
    // single quote from serving as both the opening and the closing one.
    bool KeyShaped = Line.size() >= 11 && Line[8] == '=' && Line[9] == '"';
    for (size_t I = 0; KeyShaped && I < 8; I++)
      KeyShaped = IsHexDigit(Line[I]);
    if (!KeyShaped || Line.back() != '"' || Line.size() < 11) {
      Error = LineError(LineNumber, "expected KEY=\"TEXT\" (eight hexadecimal digits, =, the text "
                                    "in double quotes) or a comment starting with ;");
      return false;
    }
    // Upper-case digits are folded so that duplicates are found and known texts looked up whatever
    // case the translator typed.
    std::string Key = Line.substr(0, 8);
    for (char& C : Key)
      if (C >= 'A' && C <= 'F') C = char(C - 'A' + 'a');
    if (const auto Earlier = Seen.find(Key); Earlier != Seen.end()) {
      Error = LineError(LineNumber, "the key " + Key + " was given on line " +
                                        std::to_string(Earlier->second) + " already");
      return false;
    }
    Seen[Key] = LineNumber;
    const std::string Value = Line.substr(10, Line.size() - 11);
    size_t Backslashes = 0;
    while (Backslashes < Value.size() && Value[Value.size() - 1 - Backslashes] == '\\')
      Backslashes++;
    if (Backslashes % 2 != 0) {
      Error = LineError(LineNumber, "the closing double quote is escaped by a backslash (write "
                                    "\\\\ for a backslash at the end)");
      return false;
    }
    // The lists have to agree in number, order and spelling: "%s: %d" cannot become "%d: %s", nor
    // "%d" become "%5d".
    if (const auto English = KnownPlaceholders.find(Key);
        English != KnownPlaceholders.end() && Placeholders(Value) != English->second) {
      std::string List;
      for (const std::string& Each : English->second)
        List += " " + Each;
      Error = LineError(LineNumber, "the translation must keep the placeholders of the English "
                                    "text, in order:" +
                                        (List.empty() ? std::string(" none") : List));
      return false;
    }
    std::string Encoded;
    if (!EncodeText(Value, Target, CodePage, LineNumber, Encoded, Error)) return false;
    // Escapes such as \n go into the block as written; only the characters are converted.
    Lines += Key + "=\"" + Encoded + "\"\r\n";
  }
  std::string Result = std::string(MARKER) + "\r\n" + Lines;
  Result += '\0';
  // The size includes the zero byte, so 65,536 bytes pass and 65,537 fail.
  if (Result.size() > MESSAGE_BLOCK_MAX) {
    Error = "the translation block has " + std::to_string(Result.size()) +
            " bytes, but the self-extractor reads at most " + std::to_string(MESSAGE_BLOCK_MAX);
    return false;
  }
  // Block is assigned only here, so a failed build leaves the caller's previous contents alone.
  Block = std::move(Result);
  return true;
}

bool CheckMessageBlockPlacement(const std::string& Stub, size_t BlockSize, std::string& Error) {
  if (Stub.find(MARKER_COMPARED) != std::string::npos) {
    Error = "the stub already holds a translation block (or the text " + std::string(MARKER) +
            "), which would be found instead";
    return false;
  }
  // The block directly follows the stub, so the stub's size is also the position of the marker.
  if (Stub.size() > LAST_MARKER_START) {
    Error = "the stub has " + std::to_string(Stub.size()) +
            " bytes, but a translation block must "
            "start within the first " +
            std::to_string(LAST_MARKER_START) + " bytes";
    return false;
  }
  // The archive starts right after the block: for a stub of 500,000 bytes, a block of 24,272 bytes
  // just fits under 524,272.
  if (Stub.size() + BlockSize > LAST_ARCHIVE_START) {
    Error = "with the translation block of " + std::to_string(BlockSize) +
            " bytes the archive would start at byte " + std::to_string(Stub.size() + BlockSize) +
            ", but the self-extractor finds it only within the first " +
            std::to_string(LAST_ARCHIVE_START) + " bytes";
    return false;
  }
  return true;
}
