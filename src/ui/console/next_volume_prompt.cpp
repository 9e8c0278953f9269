// The next-volume prompt on the controlling terminal: the dialog's texts, the volume's path,
// and a line that keeps the path (Enter) or replaces it.

#include "ui/next_volume_prompt.h"

#include "ui/console/console_ui.h"
#include "ui/console/prompt_label.h"
#include "ui/next_volume_texts.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr const char* DIALOG_NAME = "ASKNEXTVOL";

void WriteAll(int Fd, const char* Data, size_t Size) {
  while (Size > 0) {
    const ssize_t Written = write(Fd, Data, Size);
    if (Written < 0 && errno == EINTR) continue;
    if (Written <= 0) return;
    Data += Written;
    Size -= size_t(Written);
  }
}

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

enum class LineEnd { ANSWERED, CANCELLED };

// One line, cut to 1,023 characters. Ctrl-C, and the end of input before anything was typed,
// cancel.
LineEnd ReadAnswer(int Tty, PathBuffer& Line) {
  Line.Clear();
  size_t Length = 0;
  for (;;) {
    char C;
    const ssize_t Got = read(Tty, &C, 1);
    if (Got < 0 && errno == EINTR) {
      if (TakeInterrupt()) return LineEnd::CANCELLED;
      continue;
    }
    if (Got <= 0) return Length > 0 ? LineEnd::ANSWERED : LineEnd::CANCELLED;
    if (C == '\n') return LineEnd::ANSWERED;
    if (C != '\r' && Length + 1 < PathBuffer::CAPACITY) {
      Line[Length++] = C;
      Line[Length] = 0;
    }
  }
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
  const LineEnd End = ReadAnswer(Tty, Typed);
  if (End == LineEnd::CANCELLED) WriteAll(Tty, "\n", 1);
  close(Tty);
  if (End == LineEnd::CANCELLED) return false;
  if (!Typed.Empty()) Name.Assign(Typed);
  return true;
}
