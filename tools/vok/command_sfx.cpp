/*
 * Builds a self-extracting program by writing three things into one file in order: the bytes of a
 * stub, an optional translation block and an archive of the given inputs. Options are parsed
 * first, then the stub is located, read and checked, and the script and translation are loaded.
 * The output is created only after that, so a bad argument or unusable stub ends the run without
 * touching an existing program. WriteArchive appends to the already open file, which is why the
 * stub and translation must be written before it runs.
 */
#include "archive/block_format.h"
#include "base/bounded_string.h"
#include "build_options.h"
#include "commands.h"
#include "console.h"
#include "fs/file.h"
#include "fs/folders.h"
#include "stub_locator.h"
#include "translation_block.h"

#include <fstream>
#include <iterator>

namespace {

// The reader searches this far for the signature: the archive must start before it.
constexpr size_t LAST_ARCHIVE_START = SEARCH_WINDOW - 16;

bool ContainsSignature(const std::string& Bytes) {
  for (size_t I = 0; I + SIGNATURE_SIZE <= Bytes.size(); I++)
    if (IsSignature(reinterpret_cast<const uint8_t*>(Bytes.data()) + I)) return true;
  return false;
}

} // namespace

int CommandSfx(const std::vector<Argument>& List) {
  ArgReader Args("sfx", List);
  BuildSettings Settings;
  Argument Output, StubChoice, Script, Messages;
  // Stays in force when --stub is not given, so the default goes through the same lookup as an
  // explicit "win32".
  StubChoice.Narrow = "win32";
  // Kept apart from the name, so that --script with an empty name still reaches the file read
  // instead of being ignored.
  bool HasScript = false;
  while (Args.More()) {
    if (!Args.AtOption()) {
      Settings.Files.push_back(Args.Take());
      continue;
    }
    const std::string Name = Args.OptionName(AttachedBuildOptions());
    if (Name == "--help" || Name == "-h") return PrintHelp("sfx") ? 0 : 2;
    if (Name == "-o") {
      Output = Args.Value();
    } else if (Name == "--stub") {
      StubChoice = Args.Value();
    } else if (Name == "--script") {
      Script = Args.Value();
      HasScript = true;
    } else if (Name == "--messages") {
      Messages = Args.Value();
    } else if (!TakeBuildOption(Args, Name, Settings)) {
      Args.Error("unknown option " + Name);
    }
  }
  if (Output.Narrow.empty()) Args.Error("missing -o OUT");
  if (Settings.Files.empty()) Args.Error("missing FILES to put into the self-extractor");
  std::string Error;
  if (!CheckMethod(Settings, Error)) Args.Error(Error);

  std::string StubPath;
  // These two words are reserved for the built-in kinds. A stub file that is itself called "linux"
  // can still be given as "./linux", which does not compare equal.
  if (StubChoice.Narrow == "win32" || StubChoice.Narrow == "linux") {
    const StubKind Kind =
        StubChoice.Narrow == "win32" ? StubKind::WIN32_GUI : StubKind::LINUX_CONSOLE;
    StubPath = LocateStub(Kind);
    if (StubPath.empty()) {
      std::string Tried;
      for (const std::string& Candidate : StubCandidates(Kind))
        Tried += (Tried.empty() ? "" : ", ") + ForDisplay(Candidate);
      Fail(EXIT_OPEN_FAILED, std::string("cannot find the ") + StubChoice.Narrow + " stub " +
                                 StubFileName(Kind) + " (looked in: " + Tried +
                                 "; set VEXLOR_STUB_DIR or use --stub FILE)");
    }
    StubChoice.Narrow = StubPath;
    // The wide form may still spell the keyword, and ReadWholeFile gets both forms, so only the
    // located path may remain.
    StubChoice.Wide.clear();
  }
  std::string Stub;
  if (!ReadWholeFile(StubChoice, Stub))
    Fail(EXIT_OPEN_FAILED, "cannot read the stub " + ForDisplay(StubChoice.Narrow));
  if (Stub.size() > LAST_ARCHIVE_START)
    Fail(EXIT_FATAL, "the stub " + ForDisplay(StubChoice.Narrow) +
                         " is too large: " + std::to_string(Stub.size()) +
                         " bytes, but the archive must start within the first " +
                         std::to_string(LAST_ARCHIVE_START) + " bytes");
  if (ContainsSignature(Stub))
    Fail(EXIT_FATAL, "the stub " + ForDisplay(StubChoice.Narrow) +
                         " contains the archive signature and would find itself");
  if (HasScript) {
    std::string Text;
    if (!ReadWholeFile(Script, Text))
      Fail(EXIT_OPEN_FAILED, "cannot read the script " + Script.Narrow);
    SetComment(Settings, Text);
  }
  const std::string Translation =
      Messages.Narrow.empty() ? std::string() : TranslationBlock(Messages, Stub);

  FileObject Out;
  WidePathBuffer Wide(Output.Wide.c_str());
  // The stub finds its later volumes by their narrow names: the first gets no wide name either.
  const bool Split = Settings.Volumes.Size != 0;
  const std::string Name =
      Split ? FirstVolumeName(Output.Narrow, Settings.Volumes.OldNumbering) : Output.Narrow;
  if (!Out.Create(Name.c_str(), Split ? nullptr : Wide.Data()))
    Fail(EXIT_CREATE_FAILED, "cannot create " + Name);
  // The program may lie inside a folder being archived. Its full path is set as the exclusion
  // before WriteArchive runs, so that the tree walk can leave the output out of itself.
  PathBuffer Full;
  GetFullPath(Out.Path, Full.Data());
  Settings.Tree.Exclude = Full.Data();
  Out.Write(Stub.data(), uint32_t(Stub.size()));
  Out.Write(Translation.data(), uint32_t(Translation.size()));
  const std::vector<VolumeInfo> Volumes = WriteArchive(Out, Settings);
  Out.Close();
  MakeExecutable(Out.Path);
  // The first volume's size counts everything in the file, so the archive's share is what remains:
  // 502000 bytes with a stub of 100000 and a translation of 2000 leave 400000.
  const uint64_t Size = Volumes.front().Size;
  const std::string Translated =
      Translation.empty() ? "" : ", translation " + std::to_string(Translation.size()) + " bytes";
  PrintSummary(Name + " (stub " + std::to_string(Stub.size()) + " bytes" + Translated +
                   ", archive " + std::to_string(Size - Stub.size() - Translation.size()) +
                   " bytes)",
               Size);
  for (size_t I = 1; I < Volumes.size(); I++)
    PrintSummary(Volumes[I].Name, Volumes[I].Size);
  return FinishRun();
}
