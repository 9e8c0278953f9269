#pragma once
// A ReportSink that records what the reporters show, answers message boxes from a script and
// gives each message the text "#<id>" unless a test sets one. It installs itself (with fresh
// globals) for its lifetime. Its ExitProcess ends the process with the code, so a fatal report
// is tested with a death test: EXPECT_EXIT(..., testing::ExitedWithCode(EXIT_WRITE_FAILED), "").

#include "base/report_sink.h"

#include <deque>
#include <map>
#include <string>
#include <vector>

class RecordingSink : public ReportSink {
public:
  RecordingSink();
  ~RecordingSink() override;

  struct LogEntry {
    std::string Text;
    bool Highlighted;
  };
  struct Box {
    std::string Text;
    std::string Caption;
    unsigned Flags;
  };

  // The texts LoadString gives; absent ones are "#<id>".
  std::map<MessageId, std::string> Texts;
  // Answers for the next message boxes, in order; Cancel when none is left.
  std::deque<int> BoxAnswers;
  std::vector<LogEntry> Log;
  std::vector<Box> Boxes;

  void LoadString(MessageId Id, char* Buffer, size_t Capacity) override;
  void AppendToLog(const char* Text, bool Highlighted) override;
  int ShowMessageBox(const char* Text, const char* Caption, unsigned Flags) override;
  [[noreturn]] void ExitProcess(int Code) override;

private:
  ReportSink* Previous;
};
