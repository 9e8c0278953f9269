#include "base/bounded_string.h"
#include "build_options.h"
#include "commands.h"
#include "console.h"
#include "fs/file.h"
#include "fs/folders.h"

int CommandAdd(const std::vector<Argument>& List) {
  ArgReader Args("a", List);
  BuildSettings Settings;
  std::vector<Argument> Positional;
  while (Args.More()) {
    if (!Args.AtOption()) {
      Positional.push_back(Args.Take());
      continue;
    }
    const std::string Name = Args.OptionName(AttachedBuildOptions());
    if (Name == "--help" || Name == "-h") return PrintHelp("a") ? 0 : 2;
    if (!TakeBuildOption(Args, Name, Settings)) Args.Error("unknown option " + Name);
  }
  if (Positional.empty()) Args.Error("missing ARCHIVE");
  if (Positional.size() == 1) Args.Error("missing FILES to add");
  std::string Error;
  if (!CheckMethod(Settings, Error)) Args.Error(Error);
  const Argument Archive = Positional.front();
  Settings.Files.assign(Positional.begin() + 1, Positional.end());

  FileObject Out;
  WidePathBuffer Wide(Archive.Wide.c_str());
  if (!Out.Create(Archive.Narrow.c_str(), Wide.Data()))
    Fail(EXIT_CREATE_FAILED, "cannot create " + Archive.Narrow);
  PathBuffer Full;
  GetFullPath(Out.Path, Full.Data());
  Settings.Tree.Exclude = Full.Data();
  WriteArchive(Out, Settings);
  const uint64_t Size = uint64_t(Out.Tell());
  Out.Close();
  PrintSummary(Archive.Narrow, Size);
  return FinishRun();
}
