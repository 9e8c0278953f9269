/*
 * Exercises message loading, logging, exit codes, progress and cancellation through a sink that
 * records what it is sent. The fixture resets the globals and installs the sink and the two
 * cleanup hooks before each test, then takes them out again. A test first sets the sink's texts,
 * clock, last error or box answer, calls a reporter, and reads the recorded vectors and the
 * globals. Calls that end the run happen in death-test children, whose memory the parent cannot
 * see, so the hooks and the sink print to stderr for the parent to match.
 */
#include "base/bounded_string.h"
#include "base/globals.h"
#include "base/report.h"
#include "base/report_sink.h"
#include "base/system.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

struct LoggedLine {
  std::string Text;
  bool Highlighted;
  // Value of Globals().LogShown when the line arrived, which tells whether the flag is set before
  // or after the sink is called.
  bool LogShownBefore;
};

// Records what the reporters send; its clock and its message boxes are set by the test.
class RecordingSink final : public ReportSink {
public:
  void LoadString(MessageId Id, char* Buffer, size_t Capacity) override {
    // An id without a text gives an empty string, which is how the tests stand in for an absent
    // message.
    const auto Found = Texts.find(Id);
    CopyBounded(Buffer, Capacity, Found != Texts.end() ? Found->second.c_str() : "");
    Loads++;
  }
  void LocalizeString(char* Buffer, size_t Capacity) override {
    if (Localize) AppendBounded(Buffer, Capacity, " (localized)");
  }
  void AppendToLog(const char* Text, bool Highlighted) override {
    Lines.push_back({Text, Highlighted, Globals().LogShown});
  }
  void SetProgress(unsigned Percent) override { Progress.push_back(Percent); }
  void PumpOneMessage() override {
    Pumps++;
    // The state changes inside the pump, as with a real Cancel click, so a caller notices it only
    // by looking at RunState after pumping.
    if (CancelOnPump) Globals().RunState = RUN_CANCELLED;
  }
  uint32_t TickCount() override { return Now; }
  int ShowMessageBox(const char* Text, const char* Caption, unsigned Flags) override {
    Boxes.push_back({std::string(Caption) + "|" + Text, Flags});
    return BoxAnswer;
  }
  void WaitForCloseAfterFatal() override { WaitedForClose = true; }
  uint32_t SaveLastError() override { return LastError; }
  void RestoreLastError(uint32_t Value) override { Restored.push_back(Value); }
  // Death tests: print the state that TerminateRun left, then end the child.
  [[noreturn]] void ExitProcess(int Code) override {
    // The recorded exit state is printed separately from Code because the two may differ: the
    // process ends with Code, whatever the state holds.
    const RunGlobals& G = Globals();
    std::fprintf(stderr, "state=%d finished=%d pending=%d running=%d waited=%d password=%d\n",
                 int(G.ExitState.Code), G.RunFinished, G.FatalExitPending, G.ExtractRunning,
                 WaitedForClose, G.StoredPassword.Empty() ? 0 : 1);
    EndProcess(Code);
  }

  std::map<MessageId, std::string> Texts = {
      {MSG_EXTRACTING, "Extracting %s"},
      {MSG_SKIPPING, "Skipping %s"},
      {MSG_NO_MEMORY, "Not enough memory"},
      {MSG_CANNOT_OPEN, "Cannot open %s"},
      {MSG_CANNOT_CREATE, "Cannot create %s"},
      {MSG_WRITE_ERROR, "Write error in the file %s. Probably the disk is full"},
      {MSG_READ_ERROR, "Read error in the file %s"},
      {MSG_CLOSE_ERROR, "File close error"},
      {MSG_ERROR_CAPTION, "Error"},
  };
  bool Localize = false;
  bool CancelOnPump = false;
  uint32_t Now = 5000;
  uint32_t LastError = 0;
  // A test that expects a retry has to set this first; otherwise a question is answered with
  // Cancel.
  int BoxAnswer = BOX_RESULT_CANCEL;
  bool WaitedForClose = false;
  int Loads = 0;
  int Pumps = 0;
  std::vector<LoggedLine> Lines;
  std::vector<unsigned> Progress;
  std::vector<std::pair<std::string, unsigned>> Boxes;
  // Values handed back through RestoreLastError, in order; an empty vector means that nothing was
  // put back.
  std::vector<uint32_t> Restored;
};

int ClosedFiles = 0;
int RemovedTempFolders = 0;

class ReportTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetGlobals();
    InstallReportSink(&Sink);
    ClosedFiles = RemovedTempFolders = 0;
    // The hook prints as well as counts, since a count made in a death-test child is lost with
    // that process.
    RegisterCloseAllFiles([] {
      ClosedFiles++;
      std::fprintf(stderr, "files closed\n");
    });
    RegisterRemoveTempFolder([] {
      RemovedTempFolders++;
      std::fprintf(stderr, "temp removed\n");
    });
  }
  void TearDown() override {
    // Sink is a member of the fixture and dies with it, so it must be uninstalled here or the
    // reporters would keep a dangling pointer.
    InstallReportSink(nullptr);
    RegisterCloseAllFiles(nullptr);
    RegisterRemoveTempFolder(nullptr);
    ResetGlobals();
  }

  RecordingSink Sink;
};

using ReportDeathTest = ReportTest;

// LoadMessage hands out eight buffers in turn, so a returned text stays valid for seven further
// loads. The eighth overwrites it: here the pointer fetched for id 1 reads "text 9" after the
// ninth load, while id 2 is still intact.
TEST_F(ReportTest, NinthLoadMessageReusesTheFirstBuffer) {
  for (MessageId Id = 1; Id <= 9; Id++)
    Sink.Texts[Id] = "text " + std::to_string(Id);
  const char* Fetched[9];
  for (MessageId Id = 1; Id <= 8; Id++)
    Fetched[Id - 1] = LoadMessage(Id);
  for (MessageId Id = 1; Id <= 8; Id++) {
    EXPECT_STREQ(Fetched[Id - 1], ("text " + std::to_string(Id)).c_str());
    for (MessageId Other = 1; Other < Id; Other++)
      EXPECT_NE(Fetched[Id - 1], Fetched[Other - 1]);
  }
  Fetched[8] = LoadMessage(9);
  EXPECT_EQ(Fetched[8], Fetched[0]);
  EXPECT_STREQ(Fetched[0], "text 9");
  EXPECT_STREQ(Fetched[1], "text 2");
}

TEST_F(ReportTest, LoadMessageLocalizesAndGivesEmptyTextForAbsentIds) {
  Sink.Localize = true;
  EXPECT_STREQ(LoadMessage(MSG_NO_MEMORY), "Not enough memory (localized)");
  Sink.Localize = false;
  EXPECT_STREQ(LoadMessage(MSG_SEEK_ERROR), "");
  // A text is cut to 255 characters.
  Sink.Texts[7777] = std::string(400, 'x');
  EXPECT_EQ(std::strlen(LoadMessage(7777)), 255u);
}

struct ExitCodeCase {
  std::vector<ExitCode> Recorded;
  ExitCode Expected;
};

TEST_F(ReportTest, RecordExitCodePrecedence) {
  // Warning, fatal and cancelled give way to a code already recorded, except that fatal replaces a
  // warning. Bad data, open and write failures replace an earlier code, so the last of them stays.
  // OK does not clear a warning.
  const ExitCodeCase Cases[] = {
      {{EXIT_BAD_DATA, EXIT_WARNING}, EXIT_BAD_DATA},
      {{EXIT_CREATE_FAILED, EXIT_FATAL}, EXIT_CREATE_FAILED},
      {{EXIT_CREATE_FAILED, EXIT_BAD_DATA}, EXIT_BAD_DATA},
      {{EXIT_WARNING, EXIT_FATAL}, EXIT_FATAL},
      {{EXIT_FATAL, EXIT_CANCELLED}, EXIT_FATAL},
      {{EXIT_CANCELLED, EXIT_BAD_DATA}, EXIT_BAD_DATA},
      {{EXIT_WARNING, EXIT_CANCELLED}, EXIT_WARNING},
      {{EXIT_CANCELLED, EXIT_WARNING}, EXIT_CANCELLED},
      {{EXIT_CANCELLED, EXIT_FATAL}, EXIT_CANCELLED},
      {{EXIT_FATAL, EXIT_WARNING}, EXIT_FATAL},
      {{EXIT_FATAL, EXIT_OPEN_FAILED}, EXIT_OPEN_FAILED},
      {{EXIT_NO_MEMORY, EXIT_WRITE_FAILED}, EXIT_WRITE_FAILED},
      {{EXIT_WARNING, EXIT_OK}, EXIT_WARNING},
  };
  for (const ExitCodeCase& Case : Cases) {
    // The code builds up over calls, so each case has to start from EXIT_OK.
    Globals().ExitState.Code = EXIT_OK;
    std::string Sequence;
    for (const ExitCode Code : Case.Recorded) {
      RecordExitCode(Code);
      Sequence += std::to_string(int(Code)) + " ";
    }
    EXPECT_EQ(Globals().ExitState.Code, Case.Expected) << "after " << Sequence;
  }
}

TEST_F(ReportDeathTest, TerminateRunExitsWithItsCodeWhateverTheStateKeeps) {
  Globals().ExitState.Code = EXIT_BAD_DATA;
  Globals().ExtractRunning = true;
  Globals().StoredPassword.Assign("secret");
  // The process ends with 2, the argument, while the state still says 3, because fatal does not
  // replace bad data. The line also shows that the files were closed, the running flag cleared,
  // the password wiped and the wait for closing done before ExitProcess.
  EXPECT_EXIT(TerminateRun(EXIT_FATAL), ::testing::ExitedWithCode(2),
              "files closed\n.*state=3 finished=1 pending=1 running=0 waited=1 password=0");
}

TEST_F(ReportDeathTest, TerminateRunRemovesATemporaryDestination) {
  // This flag is what makes TerminateRun call the hook that removes the temporary folder.
  Globals().TempModeActive = true;
  EXPECT_EXIT(TerminateRun(EXIT_CANCELLED), ::testing::ExitedWithCode(255),
              "temp removed\n.*state=255");
}

TEST_F(ReportDeathTest, FatalReportersLogAndEndTheRun) {
  // Each statement ends its own child process, so the exit code recorded in one does not reach the
  // next.
  EXPECT_EXIT(ReportReadError("a.bin"), ::testing::ExitedWithCode(2), "state=2");
  EXPECT_EXIT(ReportWriteError("a.bin"), ::testing::ExitedWithCode(5), "state=5");
  EXPECT_EXIT(ReportCloseError("a.bin"), ::testing::ExitedWithCode(2), "state=2");
  EXPECT_EXIT(ReportSeekError("a.bin"), ::testing::ExitedWithCode(2), "state=2");
  // Out of memory is logged even after the user cancelled.
  Globals().RunState = RUN_CANCELLED;
  EXPECT_EXIT(ReportMemoryError(), ::testing::ExitedWithCode(8), "state=8");
}

TEST_F(ReportTest, ReportersThatReturnLogHighlightedLines) {
  ReportOpenError("x.vok");
  ReportCreateError("out\\f.txt");
  ASSERT_EQ(Sink.Lines.size(), 2u);
  EXPECT_EQ(Sink.Lines[0].Text, "Cannot open x.vok");
  EXPECT_EQ(Sink.Lines[1].Text, "Cannot create out\\f.txt");
  EXPECT_TRUE(Sink.Lines[0].Highlighted);
  EXPECT_EQ(Globals().ErrorCount, 2);
  EXPECT_EQ(Globals().ExitState.Code, EXIT_OK); // the callers record the code
}

struct PercentCase {
  uint64_t Current, Total;
  unsigned Expected;
};

TEST(ToPercent, Cases) {
  // Large values lose their low 8 bits before the multiplication by 100, which keeps the product
  // within 32 bits: 2000128 of 4000000 becomes 7813 of 15625, and 781300 / 15625 gives 50. A total
  // of 0, before or after the shift, gives 0, and a current value above the total gives 100.
  const PercentCase Cases[] = {
      {10, 0, 0},
      {5, 3, 100},
      {2000000, 4000000, 49}, // 7812 of 15625 after the shift, rounded down
      {2000128, 4000000, 50},
      {1000000, 3000000, 33},
      {1000001, 200, 0},              // the shift leaves a total of 0
      {(1ull << 32) + 50, 100, 50},   // only the low 32 bits count
      {4000000000u, 4294967295u, 93}, // shifted; no 32-bit overflow
      {0, 0, 0},
  };
  for (const PercentCase& C : Cases)
    EXPECT_EQ(ToPercent(C.Current, C.Total), C.Expected) << C.Current << " of " << C.Total;
}

TEST_F(ReportTest, ShowProgressSetsTheBarAndPumps) {
  // The total comes first, unlike in ToPercent: 50 of 200 is 25 percent.
  ShowProgress(200, 50);
  ASSERT_EQ(Sink.Progress.size(), 1u);
  EXPECT_EQ(Sink.Progress[0], 25u);
  EXPECT_EQ(Sink.Pumps, 1);
}

TEST_F(ReportTest, ReportErrorAfterCancelLogsNothing) {
  // After a cancel the reporters neither log nor count, so the errors that follow from stopping do
  // not reach the user.
  Globals().RunState = RUN_CANCELLED;
  ReportError("Cannot open %s", "x");
  ReportOpenError("x");
  EXPECT_TRUE(Sink.Lines.empty());
  EXPECT_EQ(Globals().ErrorCount, 0);
  // The direct LogError calls still are logged.
  LogError("Wrong password for %s", "x");
  EXPECT_EQ(Globals().ErrorCount, 1);
  ASSERT_EQ(Sink.Lines.size(), 1u);
}

// Empty formats stand for absent messages here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
TEST_F(ReportTest, EmptyAndNullFormats) {
  const char* Empty = ""; // an absent message
  ReportError(Empty);
  LogError(Empty);
  EXPECT_TRUE(Sink.Lines.empty());
  EXPECT_EQ(Globals().ErrorCount, 0);
  // A null format counts as an error but adds no line, unlike an empty one, which does neither.
  // ErrorCount can therefore exceed the number of lines.
  LogError(nullptr);
  EXPECT_TRUE(Sink.Lines.empty());
  EXPECT_EQ(Globals().ErrorCount, 1);
  // LogLine does not drop empty text; it adds a blank line.
  LogLine(Empty);
  ASSERT_EQ(Sink.Lines.size(), 1u);
  EXPECT_EQ(Sink.Lines[0].Text, "");
  EXPECT_FALSE(Sink.Lines[0].Highlighted);
}
#pragma GCC diagnostic pop

TEST_F(ReportTest, LinesAreCutTo1023Characters) {
  const std::string Long(3000, 'n');
  LogLine("%s", Long.c_str());
  ReportError("%s", Long.c_str());
  ASSERT_EQ(Sink.Lines.size(), 2u);
  // With the terminator this makes 1024 bytes; longer text is cut without an error.
  EXPECT_EQ(Sink.Lines[0].Text.size(), 1023u);
  EXPECT_EQ(Sink.Lines[1].Text.size(), 1023u);
}

TEST_F(ReportTest, TheSinkSeesTheFirstLineBeforeLogShown) {
  LogLine("one");
  LogLine("two");
  ASSERT_EQ(Sink.Lines.size(), 2u);
  // The flag is set only after the sink has taken the line, so a sink can recognize the first line
  // of a run by finding it still false.
  EXPECT_FALSE(Sink.Lines[0].LogShownBefore);
  EXPECT_TRUE(Sink.Lines[1].LogShownBefore);
  EXPECT_TRUE(Globals().LogShown);
}

TEST_F(ReportTest, ReportErrorKeepsTheLastError) {
  Sink.LastError = 0;
  ReportError("a");
  EXPECT_TRUE(Sink.Restored.empty()); // a saved 0 is not put back
  // Logging may change the system's last error, so a nonzero value is saved before and put back
  // afterwards for the caller to read.
  Sink.LastError = 112;
  ReportError("b");
  EXPECT_EQ(Sink.Restored, std::vector<uint32_t>{112});
}

TEST_F(ReportTest, ShowEntryNameLogsPumpsAndStopsAfterCancel) {
  EXPECT_TRUE(ShowEntryName("dir\\a.txt", false));
  EXPECT_TRUE(ShowEntryName("b.txt", true));
  Sink.CancelOnPump = true; // Cancel pressed while the message is dispatched
  // The name is logged before the pump and the cancel is seen after it, so the call returns false
  // although its line is the third one below.
  EXPECT_FALSE(ShowEntryName("c.txt", false));
  ASSERT_EQ(Sink.Lines.size(), 3u);
  EXPECT_EQ(Sink.Lines[0].Text, "Extracting dir\\a.txt");
  EXPECT_EQ(Sink.Lines[1].Text, "Skipping b.txt");
  EXPECT_FALSE(Sink.Lines[0].Highlighted);
  EXPECT_EQ(Sink.Pumps, 3);
}

TEST_F(ReportTest, PollUserCancelWaits100MillisecondsFromItsFirstCall) {
  // The first call only stores the time. At 1100 exactly 100 ms have passed, which is not yet
  // enough; at 1101 both calls pump, because the base does not move forward. The limit is thus a
  // delay at the start and not an interval between pumps.
  Sink.Now = 1000;
  PollUserCancel();
  Sink.Now = 1100;
  PollUserCancel();
  EXPECT_EQ(Sink.Pumps, 0);
  Sink.Now = 1101;
  PollUserCancel();
  PollUserCancel();
  EXPECT_EQ(Sink.Pumps, 2); // the base stays at the first call
}

TEST_F(ReportDeathTest, PollUserCancelEndsACancelledRun) {
  Sink.Now = 1000;
  PollUserCancel();
  Globals().RunState = RUN_CANCELLED;
  PollUserCancel(); // within the first 100 ms: nothing happens yet
  // 200 ms after the first call the poll acts on the cancelled state and ends the run with 255.
  Sink.Now = 1200;
  EXPECT_EXIT(PollUserCancel(), ::testing::ExitedWithCode(255), "state=255");
}

TEST_F(ReportTest, AskRetryWriteShowsTheWarningBox) {
  // A nonzero last error must survive the box whichever button is chosen, hence the two restored
  // values of 28 below.
  Sink.LastError = 28;
  Sink.BoxAnswer = BOX_RESULT_RETRY;
  EXPECT_TRUE(AskRetryWrite("big.iso"));
  Sink.BoxAnswer = BOX_RESULT_CANCEL;
  EXPECT_FALSE(AskRetryWrite("big.iso"));
  ASSERT_EQ(Sink.Boxes.size(), 2u);
  EXPECT_EQ(Sink.Boxes[0].first,
            "Error|Write error in the file big.iso. Probably the disk is full");
  EXPECT_EQ(Sink.Boxes[0].second, 0x35u);
  EXPECT_EQ(Sink.Restored, (std::vector<uint32_t>{28, 28}));
  // The question appears only in the box; asking it adds nothing to the log.
  EXPECT_TRUE(Sink.Lines.empty());
}

} // namespace
