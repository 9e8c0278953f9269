#include "build_options.h"

#include "console.h"
#include "method_options.h"

#include <cstdio>

const std::vector<std::string>& AttachedBuildOptions() {
  static const std::vector<std::string> Names = {"-m", "-hp", "-p", "-v"};
  return Names;
}

bool TakeBuildOption(ArgReader& Args, const std::string& Name, BuildSettings& Settings) {
  if (TakeMethodOption(Args, Name, Settings)) return true;
  if (Name == "-m") {
    const std::string Level = Args.Value().Narrow;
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
    Settings.EncryptHeaders = Settings.EncryptHeaders || Name == "-hp";
  } else {
    return false;
  }
  return true;
}

void PrintSummary(const std::string& What, uint64_t Bytes) {
  if (Console().Quiet) return;
  char Line[64];
  std::snprintf(Line, sizeof Line, "%llu bytes", static_cast<unsigned long long>(Bytes));
  PrintLine(What + ": " + Line);
}
