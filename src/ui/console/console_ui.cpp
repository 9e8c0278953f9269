#include "ui/console/console_ui.h"

#include "base/format.h"
#include "base/globals.h"
#include "base/report.h"
#include "base/system.h"
#include "ui/console/console_dialog.h"
#include "ui/console/prompt_label.h"
#include "ui/dialog_texts.h"
#include "ui/message_table.h"
#include "ui/string_table.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t InterruptPending = 0;
// The handler also writes a byte here, so that a wait for a key that had not yet begun when
// Ctrl-C came still wakes up (a flag alone would be seen only after the next key).
int WakeRead = -1;
int WakeWrite = -1;
// The settings the current TerminalMode replaced, for the handler to put back; -1: none.
volatile sig_atomic_t RestoreFd = -1;
termios RestoreSettings{};

constexpr const char BOLD_RED[] = "\x1b[1;31m";
constexpr const char PLAIN[] = "\x1b[0m";
constexpr const char CLEAR_LINE[] = "\r\x1b[K";
constexpr unsigned BAR_WIDTH = 30;

void OnInterrupt(int) {
  if (InterruptPending != 0) {
    if (RestoreFd >= 0) (void)tcsetattr(RestoreFd, TCSANOW, &RestoreSettings);
    signal(SIGINT, SIG_DFL);
    raise(SIGINT);
    return;
  }
  InterruptPending = 1;
  if (WakeWrite >= 0) {
    const int Saved = errno;
    (void)!write(WakeWrite, "", 1);
    errno = Saved;
  }
}

void DrainWakeups() {
  char Bytes[16];
  while (read(WakeRead, Bytes, sizeof Bytes) > 0) {
  }
}

// Writes Text with every control character but KeepA and KeepB (and the C1 controls in their
// UTF-8 form) shown as '?'.
void WriteSanitized(int Fd, const char* Text, char KeepA, char KeepB) {
  // Escape sequences inside a text lose their effect: ESC followed by "[2J" is printed as "?[2J".
  // The program's own sequences therefore go through WriteRaw.
  char Chunk[256];
  size_t N = 0;
  for (const unsigned char* P = reinterpret_cast<const unsigned char*>(Text); *P != 0; P++) {
    char C = char(*P);
    if ((*P < 0x20 && C != KeepA && C != KeepB) || *P == 0x7F) {
      // These two bytes encode U+0080 to U+009F and become a single '?'. Looking at P[1] stays
      // inside the string, because at worst it is the terminator.
      C = '?';
    } else if (*P == 0xC2 && P[1] >= 0x80 && P[1] <= 0x9F) {
      C = '?';
      P++;
    }
    Chunk[N++] = C;
    if (N == sizeof Chunk) {
      WriteAll(Fd, Chunk, N);
      N = 0;
    }
  }
  WriteAll(Fd, Chunk, N);
}

void WriteRaw(int Fd, const char* Text) {
  WriteAll(Fd, Text, std::strlen(Text));
}

struct BoxButton {
  const char* Label; // English, from the catalogue of translatable texts
  int Result;
};

// The first button is the one Enter chooses. Slots beyond Count hold null labels and must not be
// used.
struct BoxLayout {
  BoxButton Buttons[3];
  int Count;
  int CancelResult; // what closing the box answers
};

BoxLayout LayoutOf(unsigned Flags) {
  switch (Flags & BOX_BUTTONS_MASK) {
  case BOX_OK:
    return {{{CONSOLE_OK_LABEL, BOX_RESULT_OK}}, 1, BOX_RESULT_OK};
  case BOX_YES_NO:
    return {
        {{CONSOLE_YES_LABEL, BOX_RESULT_YES}, {CONSOLE_NO_LABEL, BOX_RESULT_NO}}, 2, BOX_RESULT_NO};
  case BOX_RETRY_CANCEL:
    return {{{CONSOLE_RETRY_LABEL, BOX_RESULT_RETRY}, {CONSOLE_CANCEL_LABEL, BOX_RESULT_CANCEL}},
            2,
            BOX_RESULT_CANCEL};
  default:
    return {{{CONSOLE_OK_LABEL, BOX_RESULT_OK}, {CONSOLE_CANCEL_LABEL, BOX_RESULT_CANCEL}},
            2,
            BOX_RESULT_CANCEL};
  }
}

} // namespace

// Continues after partial writes and interrupted calls. Other errors drop the rest of the text
// silently, since there is no better place to report them.
void WriteAll(int Fd, const char* Data, size_t Size) {
  while (Size > 0) {
    const ssize_t Written = write(Fd, Data, Size);
    if (Written < 0 && errno == EINTR) continue;
    if (Written <= 0) return;
    Data += Written;
    Size -= size_t(Written);
  }
}

// Feeds an interrupt noticed outside the signal handler into the same flag. It counts like a
// Ctrl-C, so a second call before TakeInterrupt ends the process.
void NoteInterrupt() {
  OnInterrupt(SIGINT);
}

// Clears the flag as it reports it, so one Ctrl-C cancels one thing and the next starts afresh.
bool TakeInterrupt() {
  if (InterruptPending == 0) return false;
  InterruptPending = 0;
  return true;
}

void InstallInterruptHandler() {
  int Ends[2];
  if (pipe2(Ends, O_CLOEXEC | O_NONBLOCK) == 0) {
    WakeRead = Ends[0];
    WakeWrite = Ends[1];
  }
  struct sigaction Action {};
  Action.sa_handler = OnInterrupt;
  sigemptyset(&Action.sa_mask);
  Action.sa_flags = 0; // no SA_RESTART: a waiting prompt wakes up and answers Cancel
  sigaction(SIGINT, &Action, nullptr);
}

TerminalMode::TerminalMode(int TheFd, tcflag_t Clear, tcflag_t Set) : Fd(TheFd) {
  IsActive = tcgetattr(Fd, &Saved) == 0;
  if (!IsActive) return;
  termios Changed = Saved;
  Changed.c_lflag = (Changed.c_lflag & ~Clear) | Set;
  if ((Clear & ICANON) != 0) {
    Changed.c_cc[VMIN] = 1;
    Changed.c_cc[VTIME] = 0;
  }
  RestoreFd = -1;
  RestoreSettings = Saved;
  RestoreFd = Fd;
  // What was typed before the prompt is dropped: the Enter after a key typed out of habit
  // ("y" Enter) must not answer the next question.
  (void)tcsetattr(Fd, TCSAFLUSH, &Changed);
}

TerminalMode::~TerminalMode() {
  if (!IsActive) return;
  RestoreFd = -1;
  (void)tcsetattr(Fd, TCSANOW, &Saved);
}

ByteRead ReadTerminalByte(int Fd, char& C) {
  for (;;) {
    if (TakeInterrupt()) return ByteRead::INTERRUPTED;
    pollfd Waits[2] = {{Fd, POLLIN, 0}, {WakeRead, POLLIN, 0}};
    const int Ready = poll(Waits, WakeRead >= 0 ? 2 : 1, -1);
    if (Ready < 0) {
      if (errno == EINTR) continue;
      return ByteRead::ENDED;
    }
    if (WakeRead >= 0 && Waits[1].revents != 0) {
      DrainWakeups();
      continue;
    }
    const ssize_t Got = read(Fd, &C, 1);
    if (Got == 1) return ByteRead::GOT;
    if (Got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    return ByteRead::ENDED;
  }
}

void ConsoleUi::LoadString(MessageId Id, char* Buffer, size_t Capacity) {
  LoadTableString(Id, Buffer, Capacity);
}

// Translates in place: Buffer is both the source and the destination.
void ConsoleUi::LocalizeString(char* Buffer, size_t Capacity) {
  LocalizeText(Buffer, Buffer, Capacity, nullptr, TEXT_STRING);
}

void ConsoleUi::AppendToLog(const char* Text, bool Highlighted) {
  ClearProgress();
  const bool Colour = Highlighted && Io.LogIsTerminal;
  if (Colour) WriteRaw(Io.LogFd, BOLD_RED);
  // Only tabs are kept, so a line break inside Text appears as '?' and each call yields a single
  // log line.
  WriteSanitized(Io.LogFd, Text, '\t', '\t');
  if (Colour) WriteRaw(Io.LogFd, PLAIN);
  WriteRaw(Io.LogFd, "\n");
}

void ConsoleUi::SetProgress(unsigned Percent) {
  // Redraws only when the percentage changes. ClearProgress resets the remembered value, so the
  // bar returns after a log line even at the same percentage.
  if (!Io.LogIsTerminal || int(Percent) == ProgressShown) return;
  ProgressShown = int(Percent);
  char Bar[BAR_WIDTH + 1];
  // Rounds down: 50 percent fills 15 of the 30 cells and 99 percent fills 29, so the bar is full
  // only from 100.
  const unsigned Filled = Percent * BAR_WIDTH / 100;
  for (unsigned I = 0; I < BAR_WIDTH; I++)
    Bar[I] = I < Filled ? '#' : '-';
  Bar[BAR_WIDTH] = 0;
  char Line[64];
  FormatText(Line, sizeof Line, "\r[%s] %3u%%", Bar, Percent);
  WriteRaw(Io.LogFd, Line);
}

// Falls back to 80 columns when there is no terminal or it reports no width.
size_t ConsoleUi::TerminalColumns() const {
  struct winsize Size {};
  if (Io.TtyFd >= 0 && ioctl(Io.TtyFd, TIOCGWINSZ, &Size) == 0 && Size.ws_col > 0)
    return Size.ws_col;
  return 80;
}

size_t ConsoleUi::TerminalRows() const {
  struct winsize Size {};
  if (Io.TtyFd >= 0 && ioctl(Io.TtyFd, TIOCGWINSZ, &Size) == 0 && Size.ws_row > 0)
    return Size.ws_row;
  return 24;
}

void ConsoleUi::ClearProgress() {
  if (ProgressShown < 0) return;
  WriteRaw(Io.LogFd, CLEAR_LINE);
  ProgressShown = -1;
}

void ConsoleUi::ClearPromptLine() {
  if (HasTerminal()) WriteRaw(Io.TtyFd, CLEAR_LINE);
}

// Delivers a pending Ctrl-C. An open dialog gets it as Cancel; otherwise only an active run is
// changed, so that another run state is not overwritten.
void ConsoleUi::PumpOneMessage() {
  if (!TakeInterrupt()) return;
  if (Dialog != nullptr)
    Dialog->PressCancel();
  else if (Globals().RunState == RUN_ACTIVE)
    Globals().RunState = RUN_CANCELLED;
}

void ConsoleUi::WriteTerminal(const char* Text) {
  if (!HasTerminal()) return;
  if (Io.LogIsTerminal) ClearProgress();
  WriteSanitized(Io.TtyFd, Text, '\n', '\t');
}

PromptResult ConsoleUi::AskLine(const char* Prompt, PathBuffer& Answer) {
  Answer.Clear();
  if (!HasTerminal()) return PromptResult::NO_TERMINAL;
  WriteTerminal(Prompt);
  const PromptResult Result = ReadLine(Io.TtyFd, Answer.Data(), PathBuffer::CAPACITY);
  if (Result == PromptResult::INTERRUPTED) WriteRaw(Io.TtyFd, "\n");
  return Result;
}

int ConsoleUi::ShowMessageBox(const char* Text, const char* Caption, unsigned Flags) {
  const BoxLayout Layout = LayoutOf(Flags);
  if (!HasTerminal()) {
    // Nobody can answer: the text goes to the log's channel so that it is not lost.
    ClearProgress();
    WriteSanitized(Io.LogFd, Caption, '\t', '\t');
    WriteRaw(Io.LogFd, ": ");
    WriteSanitized(Io.LogFd, Text, '\n', '\t');
    WriteRaw(Io.LogFd, "\n");
    return Layout.CancelResult;
  }
  // Missing buttons repeat the first label, because their own is null. FindAnswer is given the
  // real count and so does not choose them.
  const PromptLabel Labels[3] = {PromptLabel(Layout.Buttons[0].Label),
                                 PromptLabel(Layout.Buttons[Layout.Count > 1 ? 1 : 0].Label),
                                 PromptLabel(Layout.Buttons[Layout.Count > 2 ? 2 : 0].Label)};
  BoundedString<char, 1024> Choices;
  if (Layout.Count == 1) {
    char Prompt[DIALOG_TEXT_CAPACITY];
    Choices.Assign(ConsoleText(CONSOLE_PRESS_ENTER_TO_CONTINUE, Prompt));
    Choices.Append(": ");
  } else {
    for (int I = 0; I < Layout.Count; I++) {
      Choices.Append(I == 0 ? "" : " / ");
      Choices.Append(Labels[I].Text());
    }
    Choices.Append(" (Enter: ");
    Choices.Append(Labels[0].Text());
    Choices.Append(")? ");
  }
  WriteTerminal("\n");
  WriteTerminal(Caption);
  WriteTerminal(": ");
  WriteTerminal(Text);
  WriteTerminal("\n");
  // Asks until an answer matches a button. Enter gives the first button, while Ctrl-C or end of
  // input gives the result of closing the box.
  for (;;) {
    PathBuffer Answer;
    if (AskLine(Choices, Answer) != PromptResult::ANSWERED) return Layout.CancelResult;
    if (Answer.Empty()) return Layout.Buttons[0].Result;
    if (const int Chosen = FindAnswer(Answer, Labels, Layout.Count); Chosen >= 0)
      return Layout.Buttons[Chosen].Result;
  }
}

// Keeps the session going after a fatal error until the user closes it, with the Install button
// renamed to Close. Without a dialog there is nothing to wait for.
void ConsoleUi::WaitForCloseAfterFatal() {
  if (Dialog == nullptr) return;
  RunGlobals& G = Globals();
  Dialog->SetItemText(ITEM_INSTALL, LoadMessage(MSG_CLOSE));
  if (!Dialog->Shown()) Dialog->Show();
  // An archive without a script that has logged nothing closes at once, as its Close would.
  if (!G.ScriptPresent && !G.LogShown) Dialog->PressInstall();
  while (G.RunState != RUN_CLOSED && !Dialog->Ended())
    Dialog->WaitForUser();
}

uint32_t ConsoleUi::SaveLastError() {
  return GetLastErrorValue();
}
void ConsoleUi::RestoreLastError(uint32_t Value) {
  SetLastErrorValue(Value);
}

void ConsoleUi::ExitProcess(int Code) {
  ClearProgress();
  EndProcess(Code);
}

int ConsoleUi::RunStartDialog(StartDialogHandlers& Handlers) {
  ConsoleDialog Session(*this, Handlers);
  // Session lives on this stack frame, so the previous pointer must be restored before returning.
  ConsoleDialog* const Outer = Dialog;
  Dialog = &Session;
  PathBuffer Current;
  if (getcwd(Current.Data(), PathBuffer::CAPACITY) == nullptr) Current.Clear();
  // The current directory is only the initial destination; it is set before OnInit so that the
  // handler can replace it.
  Session.SetItemText(ITEM_DESTINATION, Current);
  Handlers.OnInit(Session);
  while (!Session.Ended()) {
    if (!Session.Shown()) Session.Show();
    // An install posted by a handler, including OnInit, is pressed before the user is asked
    // anything.
    if (Session.TakePostedInstall())
      Session.PressInstall();
    else
      Session.WaitForUser();
  }
  ClearProgress();
  Dialog = Outer;
  return Session.Result();
}
