#pragma once
// Reporting and the exit state. These are called from every layer, so they live at the bottom
// and forward to the sink that ui/ installs (base/report_sink.h).

#include <cstdint>

#include "base/globals.h"
#include "base/message_id.h"

// Fetches a text by identifier into one of eight rotating 256-byte buffers and localizes it;
// the text stays valid for eight further fetches. Absent identifiers give an empty text.
const char* LoadMessage(MessageId Id);

void AppendToLog(const char* Text, bool Highlighted);
// A plain line (at most 1023 characters). An empty format appends an empty line.
void LogLine(const char* Format, ...) __attribute__((format(printf, 1, 2)));
// A highlighted line that counts as an error. A null format only counts; an empty one does
// nothing.
void LogError(const char* Format, ...) __attribute__((format(printf, 1, 2)));
// LogError, unless the run is no longer active or the format is empty.
void ReportError(const char* Format, ...) __attribute__((format(printf, 1, 2)));

// Logs "Extracting %s" or "Skipping %s"; returns true while the run is active.
[[nodiscard]] bool ShowEntryName(const char* Name, bool Skipping);
void ShowProgress(uint64_t Total, uint64_t Current);
// The progress percentage on the low 32 bits of both values.
[[nodiscard]] unsigned ToPercent(uint64_t Current, uint64_t Total);
void PumpOneMessage();
void PollUserCancel();

void RecordExitCode(ExitCode Code);
// Ends the run from any depth: closes the open files, waits for the dialog, removes a
// temporary destination and exits with Code.
[[noreturn]] void TerminateRun(ExitCode Code);

[[noreturn]] void ReportMemoryError();
void ReportOpenError(const char* FileName);
void ReportCreateError(const char* FileName);
[[noreturn]] void ReportReadError(const char* FileName);
[[noreturn]] void ReportWriteError(const char* FileName);
[[noreturn]] void ReportCloseError(const char* FileName);
[[noreturn]] void ReportSeekError(const char* FileName);
// Asks whether to retry a failed write; true for Retry.
[[nodiscard]] bool AskRetryWrite(const char* FileName);
