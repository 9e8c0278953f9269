// The next-volume prompt on the controlling terminal: the dialog's texts, the volume's path,
// and a line that keeps the path (Enter) or replaces it.

#include "ui/next_volume_prompt.h"

#include "ui/console/console_ui.h"
#include "ui/console/prompt_label.h"
#include "ui/next_volume_texts.h"

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr const char* DIALOG_NAME = "ASKNEXTVOL";

// The text with control characters shown as '?' (a name from an archive must not steer the
// terminal), and a path with the separators of this system.
void WriteShown(int Tty, const char* Text, bool IsPath) {
  BoundedString<char, 2048> Shown;
  for (const unsigned char* P = reinterpret_cast<const unsigned char*>(Text); *P != 0; P++)
    Shown.Append(IsPath && *P == '\\' ? '/' : *P < 0x20 || *P == 0x7F ? '?' : char(*P));
  WriteAll(Tty, Shown.Data(), Shown.Length());
}

void WriteText(int Tty, const char* English, const char* Dialog) {
  char Text[DIALOG_TEXT_CAPACITY];
  BoundedString<char, 256> Plain;
  StripAccelerator(ConsoleText(English, Text, Dialog), Plain);
  WriteShown(Tty, Plain, false);
}

} // namespace

bool ShowNextVolumePrompt(PathBuffer& Name) {
  // As every prompt of the terminal interface: only when the user is at the terminal, so that
  // a run with its input redirected or closed never waits.
  if (isatty(STDIN_FILENO) == 0) return false;
  const int Tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (Tty < 0) return false;
  WriteAll(Tty, "\n", 1);
  WriteText(Tty, NEXT_VOLUME_CAPTION, DIALOG_NAME);
  WriteAll(Tty, "\n", 1);
  WriteText(Tty, NEXT_VOLUME_LABEL, DIALOG_NAME);
  WriteAll(Tty, "\n  ", 3);
  WriteShown(Tty, Name, true);
  WriteAll(Tty, "\n", 1);
  WriteText(Tty, NEXT_VOLUME_CONSOLE_PROMPT, "CONSOLE");
  PathBuffer Typed;
  const bool Answered = ReadLine(Tty, Typed.Data(), PathBuffer::CAPACITY) == PromptResult::ANSWERED;
  if (!Answered) WriteAll(Tty, "\n", 1);
  close(Tty);
  if (!Answered) return false;
  if (!Typed.Empty()) Name.Assign(Typed);
  return true;
}
