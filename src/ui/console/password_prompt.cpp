// The password prompt on the controlling terminal, with echo off.

#include "ui/password_prompt.h"

#include "base/bounded_string.h"
#include "ui/console/console_ui.h"
#include "ui/console/prompt_label.h"
#include "ui/password_texts.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

// The label, translated and without its accelerator mark, and the name as this system writes
// paths, with control characters shown as '?' (a name from an archive must not steer the
// terminal).
void WritePrompt(int Tty, const char* FileName) {
  char Translated[DIALOG_TEXT_CAPACITY];
  BoundedString<char, 256> Label;
  StripAccelerator(ConsoleText(PASSWORD_DIALOG_LABEL, Translated, "GETPASSWORD1"), Label);
  BoundedString<char, 2048> Text;
  Text.Append('\n');
  Text.Append(Label);
  Text.Append(' ');
  for (const unsigned char* P = reinterpret_cast<const unsigned char*>(FileName); *P != 0; P++)
    Text.Append(*P == '\\' ? '/' : *P < 0x20 || *P == 0x7F ? '?' : char(*P));
  Text.Append('\n');
  Text.Append(ConsoleText(PASSWORD_CONSOLE_PROMPT, Translated));
  WriteAll(Tty, Text.Data(), Text.Length());
}

} // namespace

bool ShowPasswordPrompt(const char* FileName, PasswordBuffer& Password) {
  Password.Wipe();
  // As every prompt of the terminal interface: only when the user is at the terminal, so that
  // a run with its input redirected or closed never waits.
  if (isatty(STDIN_FILENO) == 0) return false;
  const int Tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (Tty < 0) return false;
  // Echo goes off before the prompt appears, and what was typed ahead of it is dropped: only
  // what is typed at the prompt is the password.
  PromptResult End;
  {
    const TerminalMode Quiet(Tty, ECHO | ECHOE | ECHOK, ECHONL);
    WritePrompt(Tty, FileName);
    End = ReadLine(Tty, Password.Data(), PASSWORD_CAPACITY);
  }
  if (End != PromptResult::ANSWERED) {
    WriteAll(Tty, "\n", 1);
    Password.Wipe();
  }
  close(Tty);
  return End == PromptResult::ANSWERED;
}
