#include "ui/ui_setup.h"

#include "base/report_sink.h"
#include "extract/extract_prompts.h"
#include "ui/console/console_ui.h"
#include "ui/console/replace_prompt.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

ConsoleUi TheConsoleUi;
TerminalExtractPrompts TheExtractPrompts(TheConsoleUi);

} // namespace

void InstallUiReportSink() {
  if (&ActiveReportSink() == &TheConsoleUi) return; // the terminal is open already
  TerminalChannels Io;
  Io.LogFd = STDERR_FILENO;
  Io.LogIsTerminal = isatty(STDERR_FILENO) != 0;
  // Prompts only when the user is at the terminal: a run with its input redirected or closed
  // must never wait on /dev/tty.
  if (isatty(STDIN_FILENO) != 0) Io.TtyFd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  TheConsoleUi.Attach(Io);
  InstallInterruptHandler();
  InstallReportSink(&TheConsoleUi);
  (void)InstallExtractPrompts(&TheExtractPrompts);
}

void LoadUiLibraries() {}
void UnloadUiLibraries() {}

int RunStartDialog(StartDialogHandlers& Handlers) {
  return TheConsoleUi.RunStartDialog(Handlers);
}
