// Setup and Presetup: the programs a script runs before extraction and after the dialog.
#include "base/globals.h"
#include "driver/script_commands.h"
#include "driver/shell_commands.h"
#include "fs/charset.h"
#include "fs/file_attributes.h"
#include "fs/folders.h"
#include "fs/path.h"
#include "ui/dialog_host.h"

#include <cstring>

namespace {

// A command line of this length or more is not run.
constexpr size_t COMMAND_LINE_LIMIT = 1014;
// Documents are opened by another program that may still be reading them: the run waits a
// little before it goes on (and, under TempMode, before it removes the folder).
constexpr uint32_t PRESETUP_DOCUMENT_DELAY = 200;
constexpr uint32_t SETUP_DOCUMENT_DELAY = 1000;
constexpr uint32_t TEMP_SETUP_DOCUMENT_DELAY = 7000;

using CommandLineText = BoundedString<char, 4096>;

[[nodiscard]] bool HasExtensionText(const char* File, const char* Extension) {
  const char* Found = ExtensionOf(File);
  return Found != nullptr && CompareNoCase(Found, Extension) == 0;
}

} // namespace

void SplitProgramCommand(char* Line, const char*& File, const char*& Parameters) {
  File = Line[0] == '"' ? Line + 1 : Line;
  Parameters = nullptr;
  for (char* P = Line; *P != 0; P = NextChar(P)) {
    if (*P == '"') {
      char* Close = FindCharDbcs(P + 1, '"');
      if (Close == nullptr) return;
      *Close = ' ';
      P = Close;
    }
    if (*P == ' ') {
      *P = 0;
      Parameters = P + 1;
      return;
    }
    char* Next = NextChar(P);
    if (*Next == '/') {
      Parameters = Next;
      return;
    }
  }
}

void RunProgram(const char* CommandLine, bool IsPresetup, DialogHost* Window) {
  const RunGlobals& G = Globals();
  if (std::strlen(CommandLine) >= COMMAND_LINE_LIMIT) return;
  CommandLineText Line(CommandLine);
  if (!G.CommandTail.Empty()) {
    if (G.CommandTail.Data()[0] != ' ') (void)Line.Append(' ');
    (void)Line.Append(G.CommandTail);
  }
  const CommandLineText Whole(Line);
  const char* File = nullptr;
  const char* Parameters = nullptr;
  SplitProgramCommand(Line.Data(), File, Parameters);
  // Nothing to start: the shell would open whatever it takes an empty name for.
  if (File[0] == 0) return;
  const char* Verb = HasExtensionText(File, ".inf") ? "Install" : nullptr;

  PathBuffer FullFile;
  if (PathExists(File, nullptr)) {
    GetFullPath(File, FullFile.Data());
    File = FullFile;
  } else if (IsPresetup) {
    PathBuffer Program(File);
    if (!Program.Append(".exe") || !PathExists(Program, nullptr)) return;
  }

  StartedProgram Started;
  if (!StartProgram(File, Parameters, Verb, false, Started)) {
    // Once more with the whole command line as the program, and the system's own error box.
    File = Whole;
    if (!StartProgram(File, nullptr, Verb, true, Started)) return;
  }
  if ((IsPresetup || G.TempModeActive) && Started.Process != 0) {
    const bool Hide = Window != nullptr && Window->IsShownOnScreen();
    if (Hide) Window->ShowOnScreen(false);
    WaitForProgram(Started);
    if (Hide) Window->ShowOnScreen(true);
  }
  CloseProgram(Started);
  if (!Started.IsProgram)
    SleepMilliseconds(IsPresetup         ? PRESETUP_DOCUMENT_DELAY
                      : G.TempModeActive ? TEMP_SETUP_DOCUMENT_DELAY
                                         : SETUP_DOCUMENT_DELAY);
}
