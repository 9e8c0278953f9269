/*
 * Runs `vok a`: it separates options from positional arguments, checks the settings, creates the
 * output file and has WriteArchive fill it. The first positional argument is the archive and the
 * rest are the inputs. Usage and method errors are found before Create, so a wrong command line
 * leaves no new file behind.
 */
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
  // Volumes are found by their narrow names: the first one gets no wide name either.
  const bool Split = Settings.Volumes.Size != 0;
  const std::string Name =
      Split ? FirstVolumeName(Archive.Narrow, Settings.Volumes.OldNumbering) : Archive.Narrow;
  if (!Out.Create(Name.c_str(), Split ? nullptr : Wide.Data()))
    Fail(EXIT_CREATE_FAILED, "cannot create " + Name);
  // The archive already exists here and may lie inside a folder that is being added, so its full
  // path is excluded to keep it from packing itself.
  PathBuffer Full;
  GetFullPath(Out.Path, Full.Data());
  Settings.Tree.Exclude = Full.Data();
  const std::vector<VolumeInfo> Volumes = WriteArchive(Out, Settings);
  Out.Close();
  for (const VolumeInfo& Volume : Volumes)
    PrintSummary(Volume.Name, Volume.Size);
  return FinishRun();
}
