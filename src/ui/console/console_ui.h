#pragma once
// The terminal user interface of the Linux stub: the report sink (the message log as lines on
// stderr, errors in bold red on a terminal, a progress bar, message boxes as prompts) and the
// start dialog as a terminal session. Prompts go to the controlling terminal; without one a
// question answers as its Cancel would and nothing ever waits for input.

#include "base/bounded_string.h"
#include "base/report_sink.h"
#include "ui/dialog_host.h"

#include <cstddef>
#include <cstdint>
#include <termios.h>

struct TerminalChannels {
  int LogFd = 2;              // the message log, messages and the progress bar
  bool LogIsTerminal = false; // colours and the progress bar only on a terminal
  int TtyFd = -1;             // prompts and answers; -1 when there is no terminal
};

enum class PromptResult { ANSWERED, NO_TERMINAL, ENDED, INTERRUPTED };

class ConsoleDialog;

class ConsoleUi final : public ReportSink {
public:
  void Attach(const TerminalChannels& Channels) { Io = Channels; }
  [[nodiscard]] bool HasTerminal() const { return Io.TtyFd >= 0; }

  void LoadString(MessageId Id, char* Buffer, size_t Capacity) override;
  // Through the message table, as on Windows.
  void LocalizeString(char* Buffer, size_t Capacity) override;
  void AppendToLog(const char* Text, bool Highlighted) override;
  void SetProgress(unsigned Percent) override;
  // Ctrl-C is the one pending "message": it presses the start dialog's Cancel.
  void PumpOneMessage() override;
  int ShowMessageBox(const char* Text, const char* Caption, unsigned Flags) override;
  void WaitForCloseAfterFatal() override;
  uint32_t SaveLastError() override;
  void RestoreLastError(uint32_t Value) override;
  [[noreturn]] void ExitProcess(int Code) override;

  // Runs the start dialog as a terminal session; returns the result passed to EndDialog.
  [[nodiscard]] int RunStartDialog(StartDialogHandlers& Handlers);

  // Writes Text to the terminal, nothing without one. Control characters other than line
  // breaks and tabs are shown as '?', so that no text from an archive can steer the terminal.
  void WriteTerminal(const char* Text);
  // Shows Prompt and reads one line (cut to 1023 characters). A Ctrl-C during the wait is
  // taken as the answer INTERRUPTED.
  [[nodiscard]] PromptResult AskLine(const char* Prompt, PathBuffer& Answer);
  // Shows Prompt and waits for one key (a whole UTF-8 character), without echo and without
  // waiting for Enter, which arrives as "\n". On a terminal, keys typed before the prompt
  // appeared are dropped. Ctrl-C gives INTERRUPTED, Ctrl-D ENDED.
  [[nodiscard]] PromptResult ReadKey(const char* Prompt, BoundedString<char, 8>& Key);
  // Shows Prompt and an editable line that starts as Line (earlier keys dropped as for
  // ReadKey): typed characters append, Backspace removes the last character, Ctrl-U the whole
  // line, Enter ends it. At most Limit characters (UTF-8 sequences) are kept, the starting text
  // cut to them too. Ctrl-C gives INTERRUPTED, Ctrl-D on an empty line or the end of input
  // ENDED.
  [[nodiscard]] PromptResult EditLine(const char* Prompt, PathBuffer& Line, size_t Limit);
  void ClearProgress();
  // Takes a prompt that has been answered off its line (the pager's "More").
  void ClearPromptLine();
  // The terminal's width in characters; 80 when it cannot be asked.
  [[nodiscard]] size_t TerminalColumns() const;
  // Its height in lines; 24 when it cannot be asked.
  [[nodiscard]] size_t TerminalRows() const;

private:
  TerminalChannels Io;
  ConsoleDialog* Dialog = nullptr;
  int ProgressShown = -1; // the percentage on screen; -1 when no bar is drawn
};

// Ctrl-C. The signal handler notes it; PumpOneMessage or a waiting prompt takes it. A second
// Ctrl-C before the first was taken ends the program at once.
void NoteInterrupt();
[[nodiscard]] bool TakeInterrupt();
void InstallInterruptHandler();

// Terminal settings changed for one prompt: keys one by one (ICANON off), echo off, or both.
// They are put back when the prompt ends, and also by a second Ctrl-C that ends the program,
// so that the shell never gets a terminal without echo. On a descriptor that is no terminal
// nothing changes and Active() is false.
class TerminalMode {
public:
  TerminalMode(int TheFd, tcflag_t Clear, tcflag_t Set);
  ~TerminalMode();
  TerminalMode(const TerminalMode&) = delete;
  TerminalMode& operator=(const TerminalMode&) = delete;
  [[nodiscard]] bool Active() const { return IsActive; }

private:
  int Fd;
  termios Saved{};
  bool IsActive = false;
};

// Waits for one byte from the terminal Fd. A Ctrl-C that comes at any moment, also just before
// the wait begins, ends the wait as INTERRUPTED; ENDED is the end of input or an error.
enum class ByteRead { GOT, INTERRUPTED, ENDED };
[[nodiscard]] ByteRead ReadTerminalByte(int Fd, char& C);

// Writes all of Data, going on after interrupted or partial writes; stops at an error.
void WriteAll(int Fd, const char* Data, size_t Size);

// Reads one line from Fd into Out, keeping at most Capacity - 1 characters (carriage returns
// dropped): ANSWERED, INTERRUPTED by Ctrl-C, or ENDED when the input ended before anything
// was typed.
[[nodiscard]] PromptResult ReadLine(int Fd, char* Out, size_t Capacity);
