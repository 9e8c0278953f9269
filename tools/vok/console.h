#pragma once
// vok's side of the reporters: messages of the core become lines on the console (errors on
// stderr as "vok: ..."), progress becomes a bar on stderr when it is a terminal, questions
// that need a dialog are answered as their Cancel button would be, and Ctrl-C cancels.

#include "base/globals.h"
#include "base/report_sink.h"

#include <cstdint>
#include <string>

class VokConsole final : public ReportSink {
public:
  VokConsole();
  ~VokConsole() override;

  void LoadString(MessageId Id, char* Buffer, size_t Capacity) override;
  void AppendToLog(const char* Text, bool Highlighted) override;
  void SetProgress(unsigned Percent) override;
  void PumpOneMessage() override;
  [[noreturn]] void ExitProcess(int Code) override;

  // Progress of work vok measures itself: Done of Total bytes, with the name being worked on.
  void ShowWork(uint64_t Done, uint64_t Total, const std::string& Name);
  void ClearProgress();

  bool Quiet = false;

private:
  void DrawBar(unsigned Percent, const std::string& Name);

  ReportSink* Previous = nullptr;
  bool ProgressShown = false;
  bool BarAllowed = false;
  uint32_t LastDraw = 0;
  int LastPercent = -1;
};

VokConsole& Console();

// Lines for the user. Control characters (from names in an archive) are shown as '?'.
void PrintLine(const std::string& Text);
// "vok: Text" on stderr; counts as an error of the run.
void PrintError(const std::string& Text);
// Prints the error and ends with Code; half-written output is removed.
[[noreturn]] void Fail(ExitCode Code, const std::string& Text);
// Ends vok with the exit code the run recorded.
[[nodiscard]] int FinishRun();
