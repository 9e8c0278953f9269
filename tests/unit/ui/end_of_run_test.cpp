#include "base/globals.h"
#include "base/report_sink.h"
#include "ui/end_of_run.h"
#include "ui/string_table.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class BoxSink final : public ReportSink {
public:
  void LoadString(MessageId Id, char* Buffer, size_t Capacity) override {
    LoadTableString(Id, Buffer, Capacity);
  }
  int ShowMessageBox(const char* Text, const char* Caption, unsigned Flags) override {
    // Caption and text are joined so that one comparison checks both, as in "Error|" followed by
    // the message.
    Boxes.push_back(std::string(Caption) + "|" + Text);
    BoxFlags.push_back(Flags);
    return BOX_RESULT_OK;
  }
  std::vector<std::string> Boxes;
  std::vector<unsigned> BoxFlags;
};

class RecordingHost final : public DialogHost {
public:
  void SetItemText(StartDialogItem Item, const char* Text) override {
    // Starting from "Install", the stored text shows whether the button was relabelled.
    if (Item == ITEM_INSTALL) InstallText = Text;
  }
  void GetItemText(StartDialogItem, PathBuffer& Text) override { Text.Clear(); }
  void EnableItem(StartDialogItem, bool) override {}
  void FocusItem(StartDialogItem) override {}
  void SetCaption(const char*) override {}
  void ClearLog() override {}
  void ShowViewerText(const char*) override {}
  void SendInstall() override {}
  void PostInstall() override {}
  void EndDialog(int Result) override { Ended.push_back(Result); }
  bool BrowseForFolder(const char*, PathBuffer&) override { return false; }
  int RunLicenseDialog(LicenseDialogHandlers&) override { return 1; }

  std::string InstallText = "Install";
  std::vector<int> Ended;
};

class EndOfRunTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetGlobals();
    InstallReportSink(&Sink);
  }
  void TearDown() override {
    // Sink is a member of the fixture, so the installed pointer must be dropped before the fixture
    // is destroyed.
    InstallReportSink(nullptr);
    ResetGlobals();
  }
  BoxSink Sink;
  RecordingHost Host;
};

TEST_F(EndOfRunTest, NoErrorsEndsTheDialogWithoutABox) {
  Globals().ExitState.Code = EXIT_WARNING; // a warning that logged nothing
  ShowEndOfRunSummary(Host);
  EXPECT_EQ(Host.Ended, std::vector<int>{1});
  EXPECT_TRUE(Sink.Boxes.empty());
  EXPECT_FALSE(Globals().RunFinished);
  EXPECT_EQ(Host.InstallText, "Install");
}

TEST_F(EndOfRunTest, ErrorsShowTheSummaryChosenByTheExitCode) {
  struct Case {
    ExitCode Code;
    MessageId Text;
  };
  // Two exit codes have a summary of their own; the other two share the general one.
  const Case Cases[] = {{EXIT_CREATE_FAILED, MSG_FILES_NOT_CREATED},
                        {EXIT_BAD_DATA, MSG_FILES_CORRUPT},
                        {EXIT_WARNING, MSG_ERRORS_ENCOUNTERED},
                        {EXIT_WRITE_FAILED, MSG_ERRORS_ENCOUNTERED}};
  // The globals are not reset between cases: from the second one on RunFinished is already true,
  // and each call must still show exactly one box.
  for (const Case& C : Cases) {
    Globals().ErrorCount = 2;
    Globals().ExitState.Code = C.Code;
    Sink.Boxes.clear();
    ShowEndOfRunSummary(Host);
    ASSERT_EQ(Sink.Boxes.size(), 1u);
    EXPECT_EQ(Sink.Boxes[0], std::string("Error|") + FindTableString(C.Text)) << int(C.Code);
    EXPECT_EQ(Sink.BoxFlags[0], 0x30u);
  }
  EXPECT_TRUE(Host.Ended.empty()); // the dialog stays open for the log
  EXPECT_TRUE(Globals().RunFinished);
  EXPECT_EQ(Host.InstallText, "Close");
}

TEST_F(EndOfRunTest, FolderNotAccessible) {
  ReportFolderNotAccessible(Host, "C:\\Program Files\\App");
  ASSERT_EQ(Sink.Boxes.size(), 1u);
  EXPECT_EQ(Sink.Boxes[0], "Error|\"C:\\Program Files\\App\"\nfolder is not accessible");
  EXPECT_EQ(Sink.BoxFlags[0], 0x30u);
  EXPECT_EQ(Globals().ExitState.Code, EXIT_WARNING);
  EXPECT_EQ(Globals().ErrorCount, 1);
  EXPECT_EQ(Host.Ended, std::vector<int>{0});
}

} // namespace
