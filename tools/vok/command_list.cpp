/*
 * Runs `vok l`: it opens the archive, walks its blocks in order and prints one table row for each
 * file block, then the totals and, on request, the comment. The small text functions each turn one
 * header field into a column, with a placeholder where the value is unknown or has no meaning. The
 * walk reads headers only and skips the packed data, so nothing is unpacked to list an entry.
 * Totals build up during the walk and are complete only when it ends.
 */
#include "archive_open.h"
#include "base/report.h"
#include "base/secure_wipe.h"
#include "commands.h"
#include "console.h"
#include "extract/comment.h"
#include "options.h"

#include <cinttypes>
#include <cstdio>

namespace {

// These select and compare the file type held in the top four bits of a 16-bit Unix mode; the
// permission bits lie below them.
constexpr uint32_t UNIX_TYPE_MASK = 0170000;
constexpr uint32_t UNIX_FOLDER = 0040000;
constexpr uint32_t UNIX_LINK = 0120000;

// The host system decides how the attribute bits are read, since the same number means different
// things on Unix and Windows. Both forms are ten characters wide, which fills the column.
std::string AttributeText(const EntryHeader& H, bool Folder) {
  if (H.HostSystem == HOST_UNIX) {
    std::string Text = "----------";
    const uint32_t Type = H.Attributes & UNIX_TYPE_MASK;
    if (Folder || Type == UNIX_FOLDER)
      Text[0] = 'd';
    else if (Type == UNIX_LINK)
      Text[0] = 'l';
    const char Letters[] = "rwxrwxrwx";
    // Walks the nine permission bits from the owner's read bit downwards: mode 0100644 gives
    // "-rw-r--r--".
    for (int I = 0; I < 9; I++)
      if ((H.Attributes & (0400u >> I)) != 0) Text[size_t(I + 1)] = Letters[I];
    return Text;
  }
  // Windows attributes: folder, read-only, hidden, system, archive.
  std::string Text = ".....     ";
  if (Folder || (H.HostSystem <= HOST_LAST_DOS_FORM && (H.Attributes & 0x10) != 0)) Text[0] = 'D';
  if (H.HostSystem <= HOST_LAST_DOS_FORM) {
    // Bits 0 to 2 fill positions 1 to 3, so attributes 0x21 (read-only and archive) show as
    // ".R..A".
    const char Letters[] = "RHS";
    for (int I = 0; I < 3; I++)
      if ((H.Attributes & (1u << I)) != 0) Text[size_t(I + 1)] = Letters[I];
    if ((H.Attributes & 0x20) != 0) Text[4] = 'A';
    // Comes after the folder test so that a label shows V even if D was set before.
    if ((H.Attributes & LABEL_ATTRIBUTE) != 0) Text[0] = 'V';
  }
  return Text;
}

std::string SizeText(uint64_t Size) {
  if (Size == UNRECORDED_UNPACKED_SIZE) return "?";
  char Text[32];
  std::snprintf(Text, sizeof Text, "%" PRIu64, Size);
  return Text;
}

// The packed size as a percentage of the unpacked size, rounded down: 50 bytes from 200 give
// "25%". An empty or unknown unpacked size gives "-", which also avoids a division by zero.
std::string RatioText(uint64_t Packed, uint64_t Unpacked) {
  if (Unpacked == 0 || Unpacked == UNRECORDED_UNPACKED_SIZE) return "-";
  char Text[16];
  std::snprintf(Text, sizeof Text, "%" PRIu64 "%%",
                Packed / Unpacked >= 100 ? uint64_t(999) : Packed * 100 / Unpacked);
  return Text;
}

std::string TimeText(const TimeValue& T) {
  char Text[32];
  std::snprintf(Text, sizeof Text, "%04d-%02d-%02d %02d:%02d:%02d", int(T.Year), int(T.Month),
                int(T.Day), int(T.Hour), int(T.Minute), int(T.Second));
  return Text;
}

// Known methods show as their distance from METHOD_STORED, so a stored entry is "m0" and an
// encrypted one "m0*". A number outside the range is printed raw after a question mark.
std::string MethodText(const EntryHeader& H) {
  char Text[16];
  if (H.Method >= METHOD_STORED && H.Method <= METHOD_BEST)
    std::snprintf(Text, sizeof Text, "m%d", H.Method - METHOD_STORED);
  else
    std::snprintf(Text, sizeof Text, "?%u", unsigned(H.Method));
  return std::string(Text) + ((H.Flags & FILE_ENCRYPTED) != 0 ? "*" : "");
}

} // namespace

int CommandList(const std::vector<Argument>& List) {
  ArgReader Args("l", List);
  // Reader receives the address of Options, so Options is declared first and outlives it.
  ArchiveOptions Options;
  Options.AskHeaderPassword = AskPasswordOnTerminal;
  bool ShowComment = false;
  std::vector<Argument> Positional;
  while (Args.More()) {
    if (!Args.AtOption()) {
      Positional.push_back(Args.Take());
      continue;
    }
    const std::string Name = Args.OptionName({"-p"});
    if (Name == "--help" || Name == "-h") return PrintHelp("l") ? 0 : 2;
    if (Name == "-p") {
      std::string Password = Args.PasswordValue(false);
      (void)Options.Password.Assign(Password.c_str());
      SecureWipe(Password.data(), Password.size());
    } else if (Name == "-c") {
      ShowComment = true;
    } else {
      Args.Error("unknown option " + Name);
    }
  }
  if (Positional.size() != 1)
    Args.Error(Positional.empty() ? "missing ARCHIVE" : "one ARCHIVE only");

  ArchiveReader Reader(&Options);
  OpenArchive(Reader, Positional[0]);
  PrintLine("Archive: " + Positional[0].Narrow);
  if (Reader.SignaturePos != 0)
    PrintLine("Self-extractor: the archive starts at offset " +
              std::to_string(Reader.SignaturePos));
  if (Reader.IsSolid) PrintLine("Solid archive");
  if (Reader.HeadersEncrypted) PrintLine("Headers are encrypted");
  PrintLine("");
  PrintLine("Attributes        Size      Packed Ratio Modified            Method Name");
  PrintLine("---------- ----------- ----------- ----- ------------------- ------ ----");

  uint64_t TotalSize = 0, TotalPacked = 0;
  unsigned Files = 0, Folders = 0;
  // Read as the stubs read it: stored, packed or encrypted, UTF-16 in the narrow code page.
  std::string Comment;
  // The comment is loaded before the walk through the blocks but printed after the totals.
  if (ShowComment) {
    DynArray<uint8_t> Text;
    if (LoadComment(Reader, Text))
      Comment.assign(reinterpret_cast<const char*>(Text.Begin()), Text.Size());
  }
  bool Continues = false;
  // Three things end the walk: a reader that is no longer open, a header read that returns 0, and
  // the end block, which also tells whether another volume follows.
  while (Reader.IsOpen() && Reader.ReadBlockHeader() != 0) {
    if (Reader.CurrentBlockType == END_BLOCK) {
      Continues = (Reader.EndBlock.EndFlags & END_NEXT_VOLUME) != 0;
      break;
    }
    if (Reader.CurrentBlockType == FILE_BLOCK) {
      // H refers to the reader's own header, so the row and the sums are finished before the
      // reader moves on.
      const EntryHeader& H = Reader.FileHeader;
      const bool Folder = Reader.IsFolderEntry();
      // Only the fixed columns go through this buffer. The name is appended as a string
      // afterwards, so a long one is not cut off.
      char Line[256];
      std::snprintf(Line, sizeof Line, "%-10s %11s %11s %5s %-19s %-6s ",
                    AttributeText(H, Folder).c_str(),
                    Folder ? "" : SizeText(H.UnpackedSize).c_str(),
                    Folder ? "" : SizeText(H.PackedSize).c_str(),
                    Folder ? "" : RatioText(H.PackedSize, H.UnpackedSize).c_str(),
                    TimeText(H.ModTime).c_str(), Folder ? "" : MethodText(H).c_str());
      PrintLine(Line + DisplayName(H));
      if (Folder) {
        Folders++;
      } else {
        Files++;
        // The marker for an unrecorded size is not a real length and would ruin the sum.
        if (H.UnpackedSize != UNRECORDED_UNPACKED_SIZE) TotalSize += H.UnpackedSize;
        TotalPacked += H.PackedSize;
      }
    }
    // Runs for every block that is not the end block, including the types that print nothing;
    // without it the next header read would not start at the next block.
    Reader.SkipToNextBlock();
  }
  PrintLine("---------- ----------- ----------- -----");
  char Line[256];
  std::snprintf(Line, sizeof Line, "%-10s %11s %11s %5s %u files, %u folders", "",
                SizeText(TotalSize).c_str(), SizeText(TotalPacked).c_str(),
                RatioText(TotalPacked, TotalSize).c_str(), Files, Folders);
  PrintLine(Line);
  if (Continues) PrintLine("The archive continues in the next volume.");
  if (ShowComment) {
    PrintLine("");
    if (Comment.empty()) {
      PrintLine("No comment.");
    } else {
      PrintLine("Comment:");
      size_t Start = 0;
      // Splits at line feeds and drops a carriage return before them. "a\r\nb\n" prints "a" and
      // "b"; the last pass starts at the end of the text, finds an empty rest and prints nothing.
      // Blank lines inside the comment are kept.
      while (Start <= Comment.size()) {
        size_t End = Comment.find('\n', Start);
        if (End == std::string::npos) End = Comment.size();
        std::string Text = Comment.substr(Start, End - Start);
        if (!Text.empty() && Text.back() == '\r') Text.pop_back();
        if (End < Comment.size() || !Text.empty()) PrintLine(Text);
        Start = End + 1;
      }
    }
  }
  return FinishRun();
}
