// vok: the archiver. Makes archives and self-extracting programs, lists, tests and extracts.

#include "commands.h"
#include "console.h"
#include "extract/run_password.h"
#include "extract/volume_switch.h"
#include "fs/charset.h"
#include "options.h"
#include "platform.h"
#include "volume_prompt.h"

#include <cstdio>
#include <string>

namespace {

constexpr const char* VERSION = "vok 0.1.0";

struct CommandEntry {
  const char* Name;
  int (*Run)(const std::vector<Argument>&);
};

// Names are compared exactly and from the top; a new command needs just a row here. Run's result
// becomes the exit code of vok.
constexpr CommandEntry COMMANDS[] = {
    {"a", CommandAdd},     {"l", CommandList},  {"t", CommandTest},
    {"x", CommandExtract}, {"sfx", CommandSfx}, {"messages", CommandMessages},
};

} // namespace

int main(int Argc, char** Argv) {
  // The setup stands before the dispatch, so the Ctrl-C handler and the question for a missing
  // volume are in place when a command starts.
  InitLeadBytes();
  InitConsole();
  CatchInterrupt();
  (void)InstallNextVolumeQuestion(AskNextVolumeOnTerminal);
  VokConsole Sink;
  const std::vector<Argument> Args = ProgramArguments(Argc, Argv);
  if (Args.empty()) {
    (void)PrintHelp(nullptr);
    return EXIT_FATAL;
  }
  const std::string& Command = Args[0].Narrow;
  if (Command == "--help" || Command == "-h" || Command == "help") {
    // "vok help x" prints the help of x. PrintHelp's false for a name it does not know becomes a
    // usage error.
    if (Args.size() > 1 && !PrintHelp(Args[1].Narrow.c_str()))
      Fail(EXIT_FATAL, "unknown command " + Args[1].Narrow + " (see vok --help)");
    if (Args.size() == 1) (void)PrintHelp(nullptr);
    return EXIT_OK;
  }
  if (Command == "--version") {
    std::printf("%s\n", VERSION);
    return EXIT_OK;
  }
  for (const CommandEntry& Entry : COMMANDS) {
    if (Command == Entry.Name) {
      // The command gets a copy of the arguments without its own name. begin() + 1 is valid
      // because an empty list has returned above.
      const int Code = Entry.Run(std::vector<Argument>(Args.begin() + 1, Args.end()));
      // Fatal ends wipe through TerminateRun; this is the normal one.
      WipeRunSecrets();
      return Code;
    }
  }
  Fail(EXIT_FATAL, "unknown command " + Command + " (see vok --help)");
}
