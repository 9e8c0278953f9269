#pragma once
// Where the reporters of base/report.h end up. ui/ installs the real sink at start-up (the
// log control and the message pump on Windows, the terminal on Linux); tests install a
// recording one. Every method has a quiet default so that a sink overrides only what it shows.
// The defaults are inline: the class then has no key function, so a sink derived in code built
// with RTTI (the tests) gets its type information where it is used.

#include <cstddef>
#include <cstdint>

#include "base/message_id.h"
#include "base/system.h"

// Message-box flags and results, as the platform's message boxes take them.
enum : unsigned {
  BOX_OK = 0x00,
  BOX_YES_NO = 0x04,
  BOX_RETRY_CANCEL = 0x05,
  BOX_BUTTONS_MASK = 0x0F,
  BOX_ICON_QUESTION = 0x20,
  BOX_ICON_WARNING = 0x30,
};
enum : int {
  BOX_RESULT_OK = 1,
  BOX_RESULT_CANCEL = 2,
  BOX_RESULT_RETRY = 4,
  BOX_RESULT_YES = 6,
  BOX_RESULT_NO = 7,
};

class ReportSink {
public:
  virtual ~ReportSink() = default;

  // The module's string-table entry Id, at most Capacity - 1 characters; empty when absent.
  virtual void LoadString(MessageId /*Id*/, char* Buffer, size_t Capacity) {
    if (Capacity != 0)
      Buffer[0] = 0;
  }
  // Passes a fetched string through the localized message table (kind "string").
  virtual void LocalizeString(char* /*Buffer*/, size_t /*Capacity*/) {}
  // One log line. Globals().LogShown is still false for the first line since the start dialog
  // initialized: the log then takes the place of the text viewer and starts empty.
  virtual void AppendToLog(const char* /*Text*/, bool /*Highlighted*/) {}
  virtual void SetProgress(unsigned /*Percent*/) {}
  virtual void PumpOneMessage() {}
  // Milliseconds from an arbitrary start.
  virtual uint32_t TickCount() { return SystemTickCount(); }
  // Returns one of the BOX_RESULT_ values; a sink that cannot ask answers as Cancel would.
  virtual int ShowMessageBox(const char* /*Text*/, const char* /*Caption*/, unsigned /*Flags*/) {
    return BOX_RESULT_CANCEL;
  }
  // TerminateRun's dialog steps: set the OK button to "Close", show the dialog and wait until
  // the user has closed it (RunState becomes RUN_CLOSED).
  virtual void WaitForCloseAfterFatal() {}
  // The thread's last-error value, saved and restored around reporting.
  virtual uint32_t SaveLastError() { return 0; }
  virtual void RestoreLastError(uint32_t /*Value*/) {}
  [[noreturn]] virtual void ExitProcess(int Code) { EndProcess(Code); }
};

// Installs the sink (null puts the quiet default back). Returns the previous one.
ReportSink* InstallReportSink(ReportSink* Sink);
ReportSink& ActiveReportSink();

// Clean-up steps that TerminateRun calls; the layers that own them register them.
// StopBackgroundWork comes first: no background thread may still use a file that is closed.
void RegisterStopBackgroundWork(void (*StopBackgroundWork)());
// Called first by ReportMemoryError. On one of its own background threads the handler takes
// the failure there and never returns (ending the run from such a thread would wait for that
// very thread); on any other thread it returns, and the run ends as usual.
void RegisterBackgroundMemoryFailure(void (*Handler)());
void RegisterCloseAllFiles(void (*CloseAllFiles)());
void RegisterRemoveTempFolder(void (*RemoveTempFolder)());
// Wipes key material held outside the password buffers (crypt/ registers it).
void RegisterWipeSecrets(void (*WipeSecrets)());
