/*
 * Routes log lines, errors, progress and the end of the run to the installed sink, with a built-in
 * one standing in until then. Formatted errors pass through LogErrorV, which counts them in the
 * shared globals. Fatal reports go on to TerminateRun, which records the exit code and runs the
 * registered hooks in a fixed order before the process ends.
 */
#include "base/report.h"

#include <cstdarg>

#include "base/bounded_string.h"
#include "base/format.h"
#include "base/report_sink.h"
#include "base/secure_wipe.h"
#include "base/system.h"

namespace {

ReportSink QuietSink;
// Never null: InstallReportSink turns a null argument into QuietSink, so calls need no check.
ReportSink* Sink = &QuietSink;
// Each hook is null until registered and is tested before its call, so this layer needs no link to
// the code behind it.
void (*StopBackgroundWorkHook)() = nullptr;
void (*BackgroundMemoryFailureHook)() = nullptr;
void (*CloseAllFilesHook)() = nullptr;
void (*RemoveTempFolderHook)() = nullptr;
void (*WipeSecretsHook)() = nullptr;

constexpr size_t MESSAGE_BUFFERS = 8;
constexpr size_t MESSAGE_CAPACITY = 256;
char MessageBuffers[MESSAGE_BUFFERS][MESSAGE_CAPACITY];
size_t MessageCounter = 0;

bool PollBaseKnown = false;
// Tick count at the first poll under the current sink; valid only while PollBaseKnown is true.
uint32_t PollBase = 0;

void LogErrorV(const char* Format, va_list Args) {
  if (Format == nullptr) {
    Globals().ErrorCount++;
    return;
  }
  if (Format[0] == 0)
    return;
  char Text[1024];
  FormatTextV(Text, sizeof Text, Format, Args);
  AppendToLog(Text, true);
  Globals().ErrorCount++;
}

} // namespace

ReportSink* InstallReportSink(ReportSink* NewSink) {
  ReportSink* Previous = Sink;
  Sink = NewSink != nullptr ? NewSink : &QuietSink;
  // Another sink may count ticks from a different origin, so the next poll takes a fresh base.
  PollBaseKnown = false;
  return Previous;
}
ReportSink& ActiveReportSink() { return *Sink; }

void RegisterStopBackgroundWork(void (*StopBackgroundWork)()) {
  StopBackgroundWorkHook = StopBackgroundWork;
}
void RegisterBackgroundMemoryFailure(void (*Handler)()) { BackgroundMemoryFailureHook = Handler; }
void RegisterCloseAllFiles(void (*CloseAllFiles)()) { CloseAllFilesHook = CloseAllFiles; }
void RegisterRemoveTempFolder(void (*RemoveTempFolder)()) {
  RemoveTempFolderHook = RemoveTempFolder;
}
void RegisterWipeSecrets(void (*WipeSecrets)()) { WipeSecretsHook = WipeSecrets; }

const char* LoadMessage(MessageId Id) {
  if (++MessageCounter == MESSAGE_BUFFERS)
    MessageCounter = 0;
  char* Buffer = MessageBuffers[MessageCounter];
  // Cleared first, so that an identifier the sink does not fill yields an empty text and not the
  // message last held here.
  Buffer[0] = 0;
  Sink->LoadString(Id, Buffer, MESSAGE_CAPACITY);
  Sink->LocalizeString(Buffer, MESSAGE_CAPACITY);
  return Buffer;
}

void AppendToLog(const char* Text, bool Highlighted) {
  // The sink sees LogShown still false on the first line, when the log takes the viewer's place.
  Sink->AppendToLog(Text, Highlighted);
  Globals().LogShown = true;
}

void LogLine(const char* Format, ...) {
  char Text[1024];
  va_list Args;
  va_start(Args, Format);
  FormatTextV(Text, sizeof Text, Format, Args);
  va_end(Args);
  AppendToLog(Text, false);
}

void LogError(const char* Format, ...) {
  va_list Args;
  va_start(Args, Format);
  LogErrorV(Format, Args);
  va_end(Args);
}

void ReportError(const char* Format, ...) {
  if (Globals().RunState != RUN_ACTIVE || Format == nullptr || Format[0] == 0)
    return;
  // Logging can overwrite the system's last error, so a nonzero value is saved and put back for
  // the caller.
  const uint32_t LastError = Sink->SaveLastError();
  char Text[4096];
  va_list Args;
  va_start(Args, Format);
  FormatTextV(Text, sizeof Text, Format, Args);
  va_end(Args);
  // Text is already formatted; passed as the format itself, a '%' in a file name would be
  // interpreted a second time.
  LogError("%s", Text);
  if (LastError != 0)
    Sink->RestoreLastError(LastError);
}

bool ShowEntryName(const char* Name, bool Skipping) {
  LogLine(LoadMessage(Skipping ? MSG_SKIPPING : MSG_EXTRACTING), Name);
  PumpOneMessage();
  // Read after the pump, so a cancel handled during it is reported at once.
  return Globals().RunState == RUN_ACTIVE;
}

unsigned ToPercent(uint64_t Current64, uint64_t Total64) {
  uint32_t Current = uint32_t(Current64);
  uint32_t Total = uint32_t(Total64);
  // Keeps Current * 100 within 32 bits: after the shift Current is at most 16777215. For 3000000
  // of 4000000 the values become 11718 and 15625, which gives 74.
  if (Current > 1000000) {
    Current >>= 8;
    Total >>= 8;
  }
  // Tested after the shift, which turns a Total below 256 into 0.
  if (Total == 0)
    return 0;
  if (Current > Total)
    return 100;
  return uint32_t(Current * 100u) / Total;
}

void ShowProgress(uint64_t Total, uint64_t Current) {
  Sink->SetProgress(ToPercent(Current, Total));
  PumpOneMessage();
}

void PumpOneMessage() { Sink->PumpOneMessage(); }

void PollUserCancel() {
  const uint32_t Now = Sink->TickCount();
  if (!PollBaseKnown) {
    PollBaseKnown = true;
    PollBase = Now;
  }
  // Unsigned subtraction survives a wrap of the tick count: a base of 4294967246 and a Now of 50
  // differ by 100, which still returns here.
  if (Now - PollBase <= 100)
    return;
  if (Globals().RunState != RUN_ACTIVE) {
    RecordExitCode(EXIT_CANCELLED);
    TerminateRun(EXIT_CANCELLED);
  }
  PumpOneMessage();
}

// Weaker codes never hide stronger ones: a warning or cancel replaces only EXIT_OK, a fatal error
// also replaces a warning, and the specific codes overwrite whatever is there. After a warning
// (1), a fatal error gives 2, a later cancel leaves 2, and a write failure then gives 5.
void RecordExitCode(ExitCode Code) {
  ExitCode& Current = Globals().ExitState.Code;
  switch (Code) {
  case EXIT_WARNING:
  case EXIT_CANCELLED:
    if (Current == EXIT_OK)
      Current = Code;
    break;
  case EXIT_FATAL:
    if (Current == EXIT_OK || Current == EXIT_WARNING)
      Current = Code;
    break;
  case EXIT_OK:
    break;
  default:
    Current = Code;
    break;
  }
}

void TerminateRun(ExitCode Code) {
  RecordExitCode(Code);
  // Comes before the files are closed, so that background work does not run on into closed files.
  if (StopBackgroundWorkHook != nullptr)
    StopBackgroundWorkHook();
  if (CloseAllFilesHook != nullptr)
    CloseAllFilesHook();
  RunGlobals& G = Globals();
  // Set before the sink waits, so that code running during the wait already sees the run as
  // finished.
  G.RunFinished = true;
  G.ExtractRunning = false;
  G.FatalExitPending = true;
  Sink->WaitForCloseAfterFatal();
  // Follows the closing of the files, since Windows can refuse to delete a file that is still
  // open.
  if (G.TempModeActive && RemoveTempFolderHook != nullptr)
    RemoveTempFolderHook();
  SecureWipe(G.StoredPassword.Data(), sizeof G.StoredPassword);
  SecureWipe(G.StoredPasswordW.Data(), sizeof G.StoredPasswordW);
  if (WipeSecretsHook != nullptr)
    WipeSecretsHook();
  // Exits with the Code passed in, even where RecordExitCode kept an earlier one.
  Sink->ExitProcess(Code);
  EndProcess(Code); // a sink's ExitProcess never returns; this keeps the promise if one did
}

void ReportMemoryError() {
  // A background thread's failure stays on that thread: the handler does not return there.
  if (BackgroundMemoryFailureHook != nullptr)
    BackgroundMemoryFailureHook();
  // The text is never used as a format: a localized text may hold a stray '%'.
  const char* Text = LoadMessage(MSG_NO_MEMORY);
  // LogError, unlike ReportError, also writes the line when the run is no longer active.
  if (Text[0] != 0)
    LogError("%s", Text);
  TerminateRun(EXIT_NO_MEMORY);
}

// Open and create errors return to the caller, who decides how to go on; the read, write, close
// and seek reports end the run.
void ReportOpenError(const char* FileName) { ReportError(LoadMessage(MSG_CANNOT_OPEN), FileName); }

void ReportCreateError(const char* FileName) {
  ReportError(LoadMessage(MSG_CANNOT_CREATE), FileName);
}

void ReportReadError(const char* FileName) {
  ReportError(LoadMessage(MSG_READ_ERROR), FileName);
  // Reached even when ReportError stayed silent because the run was cancelled.
  TerminateRun(EXIT_FATAL);
}

void ReportWriteError(const char* FileName) {
  ReportError(LoadMessage(MSG_WRITE_ERROR), FileName);
  TerminateRun(EXIT_WRITE_FAILED);
}

void ReportCloseError(const char*) {
  // The text is an argument, never a format; an absent text reports nothing.
  if (const char* Text = LoadMessage(MSG_CLOSE_ERROR); Text[0] != 0)
    ReportError("%s", Text);
  TerminateRun(EXIT_FATAL);
}

void ReportSeekError(const char* FileName) {
  ReportError(LoadMessage(MSG_SEEK_ERROR), FileName);
  TerminateRun(EXIT_FATAL);
}

bool AskRetryWrite(const char* FileName) {
  char Text[1280];
  FormatText(Text, sizeof Text, LoadMessage(MSG_WRITE_ERROR), FileName);
  const uint32_t LastError = Sink->SaveLastError();
  const int Answer =
      Sink->ShowMessageBox(Text, LoadMessage(MSG_ERROR_CAPTION), BOX_ICON_WARNING | BOX_RETRY_CANCEL);
  // The dialog can change the last error, so the value from before it is restored for the caller.
  Sink->RestoreLastError(LastError);
  return Answer == BOX_RESULT_RETRY;
}
