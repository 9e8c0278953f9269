// The program the script's end-to-end tests have the stub start (as Setup or Presetup, or as
// a shortcut's target): it appends to the file named by $VEXLOR_PROBE_LOG, or else by its
// first argument, its working folder, its (other) arguments and the names in its working
// folder, one per line:
//
//   cwd=/tmp/VokSFX1
//   arg=/s
//   file=a.txt
//
// and a line "done" when it has finished, so that a test can wait for a program it does not
// wait for itself.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

int main(int Argc, char** Argv) {
  const char* Log = std::getenv("VEXLOR_PROBE_LOG");
  const int FirstArgument = Log != nullptr ? 1 : 2;
  if (Log == nullptr && Argc < 2) return 2;
  std::FILE* Out = std::fopen(Log != nullptr ? Log : Argv[1], "ab");
  if (Out == nullptr) return 3;
  std::error_code Error;
  std::fprintf(Out, "cwd=%s\n", std::filesystem::current_path(Error).string().c_str());
  for (int I = FirstArgument; I < Argc; I++)
    std::fprintf(Out, "arg=%s\n", Argv[I]);
  std::vector<std::string> Names;
  for (const auto& Entry : std::filesystem::directory_iterator(".", Error))
    Names.push_back(Entry.path().filename().string());
  std::sort(Names.begin(), Names.end());
  for (const std::string& Name : Names)
    std::fprintf(Out, "file=%s\n", Name.c_str());
  std::fprintf(Out, "done\n");
  std::fclose(Out);
  return 0;
}
