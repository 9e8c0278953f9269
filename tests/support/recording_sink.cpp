/*
 * Captures log lines and message boxes in vectors for later checks, after taking the place of the
 * installed sink. Construction and destruction both reset the globals, so state from one test does
 * not reach the next.
 */
#include "support/recording_sink.h"

#include "base/bounded_string.h"
#include "base/globals.h"
#include "base/report.h"
#include "base/system.h"

#include <cstdio>

RecordingSink::RecordingSink() {
  ResetGlobals();
  Previous = InstallReportSink(this);
}

RecordingSink::~RecordingSink() {
  InstallReportSink(Previous);
  ResetGlobals();
}

void RecordingSink::LoadString(MessageId Id, char* Buffer, size_t Capacity) {
  const auto It = Texts.find(Id);
  const std::string Text = It != Texts.end() ? It->second : "#" + std::to_string(Id);
  CopyBounded(Buffer, Capacity, Text.c_str());
}

void RecordingSink::AppendToLog(const char* Text, bool Highlighted) {
  Log.push_back({Text, Highlighted});
}

int RecordingSink::ShowMessageBox(const char* Text, const char* Caption, unsigned Flags) {
  Boxes.push_back({Text, Caption, Flags});
  // An empty script answers Cancel, so an unexpected box cannot hang a test.
  if (BoxAnswers.empty()) return BOX_RESULT_CANCEL;
  const int Answer = BoxAnswers.front();
  BoxAnswers.pop_front();
  return Answer;
}

void RecordingSink::ExitProcess(int Code) {
  std::fflush(nullptr);
  EndProcess(Code);
}
