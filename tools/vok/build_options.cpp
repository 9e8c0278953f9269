/*
 * Turns command-line options into BuildSettings one at a time and prepares the archive comment in
 * the encoding it is stored in. The caller reads an option's name and hands it to TakeBuildOption,
 * which offers it to the method options first, then tries its own list, taking a value from the
 * same ArgReader where one is needed. A comment goes from ReadWholeFile to SetComment, which
 * chooses between raw bytes and UTF-16.
 */
#include "build_options.h"

#include "console.h"
#include "fs/file.h"
#include "method_options.h"
#include "pack/name_encoding.h"

#include <cstdio>

// Appends to Bytes without clearing it, so a caller who wants the file alone must pass an empty
// string. After a failed read Bytes still holds the blocks that came before the failure.
bool ReadWholeFile(const Argument& Name, std::string& Bytes) {
  FileObject File;
  WidePathBuffer Wide(Name.Wide.c_str());
  if (!File.Open(Name.Narrow.c_str(), Wide.Data())) return false;
  File.ReportErrors = false;
  char Buffer[65536];
  for (;;) {
    const int32_t Got = File.Read(Buffer, int32_t(sizeof Buffer));
    if (Got < 0) return false;
    if (Got == 0) return true;
    Bytes.append(Buffer, size_t(Got));
  }
}

namespace {

bool IsAscii(const std::string& Text) {
  for (const char C : Text)
    if (uint8_t(C) >= 0x80) return false;
  return true;
}

} // namespace

// The script as the stubs read it: ASCII and text of unknown encoding as it is; UTF-8 (and
// text with a UTF-16 byte-order mark) as UTF-16, which each stub turns into its own code page.
void SetComment(BuildSettings& Settings, std::string Text) {
  Settings.HasComment = true;
  if (Text.size() >= 2 && uint8_t(Text[0]) == 0xFF && uint8_t(Text[1]) == 0xFE) {
    Settings.Comment = Text.substr(2);
    Settings.CommentUtf16 = true;
    return;
  }
  if (Text.size() >= 3 && Text.compare(0, 3, "\xEF\xBB\xBF") == 0) Text.erase(0, 3);
  // Converting to UTF-16 and back shows whether the bytes are valid UTF-8: a lone byte E9 cannot
  // come back as itself, so such text is stored unchanged.
  const std::u16string Wide = Utf8ToWideString(Text);
  if (IsAscii(Text) || WideToUtf8(Wide) != Text) {
    Settings.Comment = Text;
    return;
  }
  Settings.Comment.clear();
  // Low byte first: U+00E9 arrives as C3 A9, becomes the unit 00E9 and is stored as E9 00.
  for (const char16_t Unit : Wide) {
    Settings.Comment += char(Unit & 0xFF);
    Settings.Comment += char(Unit >> 8);
  }
  Settings.CommentUtf16 = true;
}

const std::vector<std::string>& AttachedBuildOptions() {
  static const std::vector<std::string> Names = {"-m", "-hp", "-p", "-v"};
  return Names;
}

bool TakeBuildOption(ArgReader& Args, const std::string& Name, BuildSettings& Settings) {
  if (TakeMethodOption(Args, Name, Settings)) return true;
  if (Name == "-m") {
    const std::string Level = Args.Value().Narrow;
    // Exactly one digit passes; an empty value and "12" are both refused.
    if (Level.size() != 1 || Level[0] < '0' || Level[0] > '5')
      Args.Error("-m takes a level from 0 to 5, as in -m0");
    Settings.Level = Level[0] - '0';
    Settings.LevelGiven = true;
  } else if (Name == "--no-filters") {
    Settings.Filters = false;
  } else if (Name == "-s") {
    Settings.Solid = true;
  } else if (Name == "-C") {
    Settings.Tree.BaseFolder = Args.Value();
  } else if (Name == "--names") {
    const std::string Mode = Args.Value().Narrow;
    if (Mode == "auto")
      Settings.Names = NameChoice::AUTO;
    else if (Mode == "utf8")
      Settings.Names = NameChoice::UTF8;
    else if (Mode == "wide")
      Settings.Names = NameChoice::ENCODED_WIDE;
    else
      Args.Error("--names takes auto, utf8 or wide");
  } else if (Name == "--comment") {
    const Argument File = Args.Value();
    std::string Text;
    if (!ReadWholeFile(File, Text))
      Fail(EXIT_OPEN_FAILED, "cannot read the comment " + File.Narrow);
    SetComment(Settings, Text);
  } else if (Name == "-q") {
    Console().Quiet = true;
  } else if (Name == "--security") {
    Settings.Metadata.Security = true;
  } else if (Name == "--security-file") {
    const Argument File = Args.Value();
    std::string Error;
    if (!LoadDescriptorFile(File.Narrow, File.Wide, Settings.Metadata, Error)) Args.Error(Error);
  } else if (Name == "--streams") {
    Settings.Metadata.Streams = true;
  } else if (Name == "-v") {
    if (!ParseVolumeSize(Args.Value().Narrow, Settings.Volumes.Size))
      Args.Error("-v takes a volume size in bytes, or with k, m or g, as in -v100k");
  } else if (Name == "--old-numbering") {
    Settings.Volumes.OldNumbering = true;
  } else if (Name == "-p" || Name == "-hp") {
    Settings.Password = Args.PasswordValue(true);
    // A later -p replaces the password but does not undo an earlier -hp: -hpA -pB encrypts data
    // and headers with B.
    Settings.EncryptHeaders = Settings.EncryptHeaders || Name == "-hp";
  } else {
    return false;
  }
  return true;
}

void PrintSummary(const std::string& What, uint64_t Bytes) {
  if (Console().Quiet) return;
  // The longest text is 20 digits, " bytes" and the terminating zero, 27 characters.
  char Line[64];
  std::snprintf(Line, sizeof Line, "%llu bytes", static_cast<unsigned long long>(Bytes));
  PrintLine(What + ": " + Line);
}
