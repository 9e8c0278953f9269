/*
 * Drives the start dialog's handlers against a fake host and a small archive written to a scratch
 * module, with no real window. The fixture resets the globals, saves the archive as setup.bin and
 * points ModulePath at it; OnInit then shows a text, asks for Install or extracts at once,
 * depending on SilentMode and the module. OnInstall and OnCancel are called directly, as button
 * presses would. Results are read from the host, the recording sink, the globals and the disk. The
 * run state is global, so a test that plays a second scenario resets it and takes a new host.
 */
#include "base/globals.h"
#include "driver/run_flow.h"
#include "driver/start_dialog.h"
#include "fs/charset.h"
#include "unit/driver/fake_dialog_host.h"
#include "unit/extract/test_archive.h"
#include "unit/extract/test_support.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace fs = std::filesystem;
using test_archive::Builder;
using test_support::ReadWhole;

namespace {

class StartDialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetGlobals();
    InitLeadBytes();
    UseModule(Builder().Add({.Name = "a.txt", .Data = "A"}).End());
    Host.Texts[ITEM_DESTINATION] = test_support::CorePath(Scratch.Root / "dest");
  }
  void TearDown() override { FreeScript(Script()); }

  // Overwrites setup.bin, so a test can replace the archive from SetUp before it calls OnInit. It
  // has to follow ResetGlobals, because ModulePath is itself one of the globals.
  void UseModule(const Builder& Archive) {
    const fs::path Module = Scratch.Root / "setup.bin";
    Archive.Save(Module.string(), std::vector<uint8_t>(3000, 0xCC));
    Globals().ModulePath.Assign(test_support::CorePath(Module).c_str());
  }

  test_support::ScratchFolder Scratch;
  test_support::RecordingSink Sink;
  StartDialog Dialog;
  // Holds on to Dialog, so it must be declared after it.
  FakeDialogHost Host{Dialog};
};

TEST_F(StartDialogTest, DefaultTextWaitsForInstall) {
  Dialog.OnInit(Host);
  BoundedString<char, 2048> Expected;
  BuildDefaultInfoText(Expected);
  EXPECT_EQ(Host.Viewer, Expected.Data());
  // rfind with position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(Host.Viewer.rfind(" <ul><li>Press <b>Install</b>", 0), 0u);
  EXPECT_FALSE(Host.InstallPosted);
  EXPECT_FALSE(Host.Ended);
  EXPECT_FALSE(fs::exists(Scratch.Root / "dest"));
}

TEST_F(StartDialogTest, NotAnArchiveIsLoggedInsteadOfTheDefaultText) {
  // ModulePath still names this file, so the module can be opened but holds no archive.
  test_support::WriteWhole(Scratch.Root / "setup.bin", std::string(5000, 'x'));
  Dialog.OnInit(Host);
  EXPECT_TRUE(Sink.Logged("The archive is either in unknown format or damaged", true));
  EXPECT_EQ(Host.Viewer, "");
}

TEST_F(StartDialogTest, HiddenRunExtractsDuringInitialization) {
  Globals().SilentMode = 1;
  // Neither "dest" nor "deeper" exists yet, so the run has to create both levels.
  Host.Texts[ITEM_DESTINATION] = test_support::CorePath(Scratch.Root / "dest" / "deeper");
  Dialog.OnInit(Host);
  EXPECT_EQ(Host.Viewer, "");
  EXPECT_TRUE(Host.Ended);
  EXPECT_EQ(Host.Result, 1);
  EXPECT_EQ(ReadWhole(Scratch.Root / "dest" / "deeper" / "a.txt"), "A");
  // The run makes the destination its current folder and stays there.
  EXPECT_EQ(fs::current_path(), Scratch.Root / "dest" / "deeper");
  EXPECT_EQ(Globals().ExitState.Code, EXIT_OK);
  EXPECT_FALSE(Globals().ExtractRunning);
  EXPECT_TRUE(Host.IsEnabled(ITEM_INSTALL));
  EXPECT_FALSE(Host.IsEnabled(ITEM_BROWSE));
}

TEST_F(StartDialogTest, OtherSilentModesPostInstall) {
  Globals().SilentMode = 2;
  Dialog.OnInit(Host);
  EXPECT_TRUE(Host.InstallPosted);
  EXPECT_FALSE(Host.IsEnabled(ITEM_DESTINATION));
  EXPECT_EQ(Host.Viewer, "");

  // Mode 2 locks the destination field and mode 3 leaves it usable, though both post Install. A
  // new host is needed because InstallPosted is already true in the first.
  ResetGlobals();
  FakeDialogHost Other{Dialog};
  Globals().SilentMode = 3;
  UseModule(Builder().End());
  Dialog.OnInit(Other);
  EXPECT_TRUE(Other.InstallPosted);
  EXPECT_TRUE(Other.IsEnabled(ITEM_DESTINATION));
}

TEST_F(StartDialogTest, ErrorsLeaveTheDialogOpenUntilClose) {
  UseModule(Builder().Add({.Name = "bad.txt", .Data = "B", .WrongCrc = true}).End());
  Dialog.OnInit(Host);
  // The first press extracts and meets the bad checksum. The dialog stays open so the errors can
  // be read, and the same button turns into "Close".
  Dialog.OnInstall(Host);
  EXPECT_FALSE(Host.Ended);
  EXPECT_TRUE(Globals().RunFinished);
  EXPECT_EQ(Host.Texts[ITEM_INSTALL], "Close");
  ASSERT_EQ(Sink.Boxes.size(), 1u);
  EXPECT_EQ(Sink.Boxes[0].rfind("Some installation files are corrupt.", 0), 0u);
  // With RunFinished set, the second press only closes. The result is 1 despite the errors; they
  // show in the exit code instead.
  Dialog.OnInstall(Host);
  EXPECT_TRUE(Host.Ended);
  EXPECT_EQ(Host.Result, 1);
  EXPECT_EQ(Globals().ExitState.Code, EXIT_BAD_DATA);
}

TEST_F(StartDialogTest, DestinationThatCannotBeEnteredEndsTheDialog) {
  // A plain file stands where the destination folder should be, so the folder can be neither
  // created nor entered. Unlike a finished run, this ends the dialog with 0.
  test_support::WriteWhole(Scratch.Root / "file", "not a folder");
  Host.Texts[ITEM_DESTINATION] = test_support::CorePath(Scratch.Root / "file");
  Dialog.OnInit(Host);
  Dialog.OnInstall(Host);
  EXPECT_TRUE(Host.Ended);
  EXPECT_EQ(Host.Result, 0);
  ASSERT_EQ(Sink.Boxes.size(), 1u);
  EXPECT_NE(Sink.Boxes[0].find("folder is not accessible"), std::string::npos);
  EXPECT_EQ(Globals().ErrorCount, 1);
  EXPECT_EQ(Globals().ExitState.Code, EXIT_WARNING);
}

TEST_F(StartDialogTest, CancelClosesUnlessErrorsAreShownDuringExtraction) {
  Dialog.OnCancel(Host);
  EXPECT_EQ(Globals().RunState, RUN_CLOSED);
  EXPECT_EQ(Host.Result, 0);

  ResetGlobals();
  FakeDialogHost Running{Dialog};
  // Errors during a running extraction make Cancel stop the run but keep the dialog open. With no
  // errors, the second Cancel below closes it and moves RunState on from RUN_CANCELLED to
  // RUN_CLOSED.
  Globals().ExtractRunning = true;
  Globals().ErrorCount = 1;
  Dialog.OnCancel(Running);
  EXPECT_EQ(Globals().RunState, RUN_CANCELLED);
  EXPECT_FALSE(Running.Ended);

  Globals().ErrorCount = 0;
  Dialog.OnCancel(Running);
  EXPECT_EQ(Globals().RunState, RUN_CLOSED);
  EXPECT_TRUE(Running.Ended);
}

TEST_F(StartDialogTest, CloseAfterAFatalErrorLetsTheRunEnd) {
  // Sets by hand the state a fatal error leaves behind, so OnInstall has nothing to extract and
  // only closes.
  Globals().RunFinished = true;
  Globals().FatalExitPending = true;
  Dialog.OnInstall(Host);
  EXPECT_EQ(Globals().RunState, RUN_CLOSED);
  EXPECT_EQ(Host.Result, 1);
}

TEST_F(StartDialogTest, BrowsePutsTheChosenFolderIntoTheDestination) {
  // No folder has been chosen yet, so the destination must keep its text.
  Dialog.OnBrowse(Host);
  EXPECT_EQ(Host.BrowseTitle, "Select destination folder");
  EXPECT_EQ(Host.Texts[ITEM_DESTINATION], test_support::CorePath(Scratch.Root / "dest"));
  Host.BrowseAnswer = "chosen";
  Dialog.OnBrowse(Host);
  EXPECT_EQ(Host.Texts[ITEM_DESTINATION], "chosen");
}

} // namespace
