/*
 * Tests three steps of a run on real files: removing the temporary folder, extracting from a
 * module, and reading the script out of one. They work through the current folder and the run's
 * globals, so each test starts from reset globals in a scratch folder. A recording sink collects
 * the messages.
 */
#include "base/globals.h"
#include "base/report.h"
#include "driver/run_flow.h"
#include "fs/charset.h"
#include "unit/extract/test_archive.h"
#include "unit/extract/test_support.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

class RunFlowTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetGlobals();
    InitLeadBytes();
  }
  test_support::ScratchFolder Scratch;
  test_support::RecordingSink Sink;
};

TEST_F(RunFlowTest, TemporaryFolderIsRemovedOnlyWhenItIsOurs) {
  struct Case {
    const char* Folder;
    bool Declined;
    bool Removed;
  };
  // The name must be VokSFX and a number, in either case, so "voksfx12" goes and "VokSF" stays. A
  // folder that fits stays as well once the user has declined.
  for (const Case C :
       {Case{"VokSFX0", false, true}, Case{"voksfx12", false, true}, Case{"VokSFX1", true, false},
        Case{"VokSF", false, false}, Case{"Setup", false, false}}) {
    const fs::path Folder = Scratch.Root / C.Folder;
    fs::create_directories(Folder / "sub");
    test_support::WriteWhole(Folder / "sub" / "f.txt", "x");
    fs::current_path(Folder);
    Globals().TempDeclined = C.Declined;
    RemoveTempFolder();
    EXPECT_EQ(!fs::exists(Folder), C.Removed) << C.Folder;
    // The folder is the current one when it is removed, so the process has to end up in its
    // parent.
    EXPECT_EQ(fs::current_path(), C.Removed ? Scratch.Root : Folder) << C.Folder;
    // Step out before the cleanup, since a folder that was kept is still current.
    fs::current_path(Scratch.Root);
    fs::remove_all(Folder);
  }
}

TEST_F(RunFlowTest, ExtractionForgetsWhatTheScriptReadingRecorded) {
  test_archive::Builder().Add({.Name = "x.txt", .Data = "x"}).End().Save("module.bin");
  // A failure noted before the extraction; the code must be EXIT_OK again after a good one.
  RecordExitCode(EXIT_BAD_DATA);
  fs::create_directories("out");
  fs::current_path("out");
  RunExtraction("..\\module.bin");
  EXPECT_EQ(Globals().ExitState.Code, EXIT_OK);
  EXPECT_EQ(test_support::ReadWhole("x.txt"), "x");
}

TEST_F(RunFlowTest, ScriptOfANonArchiveIsNone) {
  test_support::WriteWhole("module.bin", std::string(100, 'm'));
  ReadScript("module.bin", Script());
  // A file that is no archive leaves an empty script with a null text, and the error is logged.
  EXPECT_EQ(Script().Length, 0u);
  EXPECT_EQ(Script().Text, nullptr);
  EXPECT_TRUE(Sink.Logged("The archive is either in unknown format or damaged", true));
}

} // namespace
