/*
 * Cuts the program name off the command line, stores what follows in the run's globals, then walks
 * that stored tail for a silent switch.
 */
#include "driver/command_line.h"

#include "base/globals.h"

namespace {

constexpr size_t COMMAND_TAIL_LIMIT = 1023;

bool IsSwitchAt(const char* Tail, size_t I) {
  const char C = Tail[I];
  const bool Lead = C == '/' || (C == '-' && I > 0 && Tail[I - 1] == ' ');
  // If the lead ends the tail, Tail[I + 1] is the terminator and Tail[I + 2] is never read.
  if (!Lead || (Tail[I + 1] != 's' && Tail[I + 1] != 'S')) return false;
  return Tail[I + 2] == 0 || Tail[I + 2] == ' ';
}

} // namespace

void ScanCommandLine(const char* CommandLine) {
  RunGlobals& G = Globals();
  G.CommandTail.Clear();
  const char* P = CommandLine;
  if (*P == '"') {
    P++;
    while (*P != 0 && *P != '"')
      P++;
    if (*P == 0) return;
  }
  while (*P != 0 && *P != ' ' && *P != '/')
    P++;
  if (*P == 0) return;
  G.CommandTail.Assign(P);
  G.CommandTail.Truncate(COMMAND_TAIL_LIMIT);

  const char* Tail = G.CommandTail.Data();
  bool OnlyBlanks = true;
  unsigned Quotes = 0;
  for (size_t I = 0; Tail[I] != 0; I++) {
    if (Tail[I] == '"') Quotes++;
    if (Tail[I] != ' ') OnlyBlanks = false;
    if (Quotes % 2 == 0 && IsSwitchAt(Tail, I)) {
      G.SilentMode = 1;
      G.SilentSwitch = true;
      // Stopping here cannot empty the tail: the switch's lead has already cleared OnlyBlanks.
      break;
    }
  }
  if (OnlyBlanks) G.CommandTail.Clear();
}
