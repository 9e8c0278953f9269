/*
 * Runs `vok x`: the arguments fill an ExtractOptions and a few global switches, the archive is
 * opened once as a test, and an ExtractSession then does the extraction. During the session,
 * questions about existing files and passwords come back through the installed TerminalPrompts
 * object. Its answers travel as plain integers, and problems that do not stop the run are recorded
 * as an exit code. The options object is shared by the test and the session, so it must be
 * complete before either starts.
 */
#include "archive_open.h"
#include "base/globals.h"
#include "base/report.h"
#include "base/secure_wipe.h"
#include "commands.h"
#include "console.h"
#include "extract/extract_options.h"
#include "extract/extract_prompts.h"
#include "extract/extract_session.h"
#include "fs/folders.h"
#include "options.h"

#include <memory>

namespace {

// AskReplace returns these as plain integers, so the numbers are a contract with the code that
// asks and cannot be changed here alone.
enum ReplaceAnswer {
  ANSWER_YES = 1,
  ANSWER_NO = 2,
  ANSWER_ALL = 3,
  ANSWER_RENAME = 4,
  ANSWER_CANCEL = 5,
  ANSWER_NEVER = 6
};

// The questions of an extraction, on the terminal. Without one an existing file is kept.
class TerminalPrompts final : public ExtractPrompts {
public:
  int AskReplace(PathBuffer& Name, uint32_t, uint32_t) override {
    // An unknown answer, or r without a new name, asks the question again. Only a failed read of
    // the answer itself leaves the loop without a choice, and then the file is kept.
    for (;;) {
      std::string Line;
      if (!ReadTerminalLine((std::string(Name.Data()) +
                             " exists. Replace it? [y]es, [n]o, [a]ll, n[e]ver, [r]ename, [q]uit: ")
                                .c_str(),
                            false, Line)) {
        // Not everything was extracted: a warning, not a failure.
        PrintError(ForDisplay(Name.Data()) + " exists and is kept (use -y to replace it)");
        RecordExitCode(EXIT_WARNING);
        return ANSWER_NO;
      }
      if (Line == "y" || Line == "Y") return ANSWER_YES;
      if (Line == "n" || Line == "N") return ANSWER_NO;
      if (Line == "a" || Line == "A") return ANSWER_ALL;
      if (Line == "e" || Line == "E") return ANSWER_NEVER;
      if (Line == "q" || Line == "Q") return ANSWER_CANCEL;
      if ((Line == "r" || Line == "R") && ReadTerminalLine("New name: ", false, Line) &&
          !Line.empty()) {
        Name.Assign(Line.c_str());
        return ANSWER_RENAME;
      }
    }
  }
  [[nodiscard]] bool AskPasswordText(const char* FileName, PasswordBuffer& Password) override {
    return AskPasswordOnTerminal(FileName, Password);
  }
};

bool AskHeaderPassword(const char* ArchiveName, PasswordBuffer& Password) {
  return AskPassword(PASSWORD_FOR_HEADERS, ArchiveName, Password);
}

} // namespace

int CommandExtract(const std::vector<Argument>& List) {
  ArgReader Args("x", List);
  auto Options = std::make_unique<ExtractOptions>();
  std::vector<Argument> Positional;
  while (Args.More()) {
    if (!Args.AtOption()) {
      Positional.push_back(Args.Take());
      continue;
    }
    const std::string Name = Args.OptionName({"-p"});
    if (Name == "--help" || Name == "-h") return PrintHelp("x") ? 0 : 2;
    if (Name == "-y") {
      Globals().YesToAll = true;
    } else if (Name == "-k") {
      Globals().NoToAll = true;
    } else if (Name == "-p") {
      // The password is copied to the options and to the global store. The local string is then
      // wiped, because its destructor would free the memory without clearing it.
      std::string Password = Args.PasswordValue(false);
      (void)Options->Password.Assign(Password.c_str());
      (void)Globals().StoredPassword.Assign(Password.c_str());
      SecureWipe(Password.data(), Password.size());
    } else if (Name == "-q") {
      Console().Quiet = true;
    } else {
      Args.Error("unknown option " + Name);
    }
  }
  if (Positional.empty()) Args.Error("missing ARCHIVE");
  if (Positional.size() > 2) Args.Error("too many arguments: ARCHIVE [DEST]");
  if (Globals().YesToAll && Globals().NoToAll) Args.Error("-y and -k exclude each other");

  const Argument& Archive = Positional[0];
  Options->Command = 'X';
  Options->FileMasks.AddNarrow("*");
  WidePathBuffer ArchiveW(Archive.Wide.c_str());
  Options->ArchiveNames.AddString(Archive.Narrow.c_str(), ArchiveW.Data());
  Options->RestoreSecurity = true;
  Options->AskHeaderPassword = AskHeaderPassword;
  if (Positional.size() == 2) {
    std::string Dest = Positional[1].Narrow;
    std::u16string DestW = Positional[1].Wide;
    // Both forms of DEST accept either slash and end in a backslash: out/new becomes out\new\.
    for (char& C : Dest)
      if (C == '/') C = '\\';
    for (char16_t& C : DestW)
      if (C == u'/') C = u'\\';
    if (Dest.back() != '\\') Dest += '\\';
    if (DestW.empty() || DestW.back() != u'\\') DestW += u'\\';
    // Tested after the closing backslash is added. A length equal to PATH_CAPACITY is refused too,
    // which leaves room for the terminating zero.
    if (Dest.size() >= PATH_CAPACITY || DestW.size() >= PATH_CAPACITY)
      Args.Error("DEST is too long");
    Options->ExtractPath.Assign(Dest.c_str());
    Options->ExtractPathW.Assign(reinterpret_cast<const WideChar*>(DestW.c_str()));
    CreateFolderPath(Options->ExtractPath, Options->ExtractPathW, false);
  }

  // The archive is opened once here so that a missing file or a non-archive gives its own
  // exit code before anything is extracted.
  {
    // The enclosing braces destroy Probe before the session begins, so the two do not hold the
    // archive at the same time.
    ArchiveReader Probe(Options.get());
    OpenArchive(Probe, Archive);
  }
  TerminalPrompts Prompts;
  // Prompts is a local object, so the previous handler has to be put back before this function
  // returns; otherwise a pointer to a dead object would stay installed.
  ExtractPrompts* Previous = InstallExtractPrompts(&Prompts);
  {
    // The inner block destroys the session while its prompts are still installed.
    auto Session = std::make_unique<ExtractSession>();
    Session->Run(*Options);
  }
  InstallExtractPrompts(Previous);
  return FinishRun();
}
