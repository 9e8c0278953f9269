/*
 * Asks on the terminal for the path of a missing volume; true tells the caller to try Name again.
 */
#include "volume_prompt.h"

#include "console.h"
#include "platform.h"

#include <string>

bool AskNextVolumeOnTerminal(PathBuffer& Name) {
  std::string Line;
  const std::string Shown = ForDisplay(Name.Data());
  if (!ReadTerminalLine(
          ("Next volume " + Shown + " is missing; its path (Enter: try again): ").c_str(), false,
          Line)) {
    PrintError("the volume " + Shown + " is missing");
    return false;
  }
  // Name stays as it was for an empty line.
  if (!Line.empty() && !Name.Assign(Line.c_str())) return false;
  return true;
}
