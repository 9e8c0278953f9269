#include "base/globals.h"
#include "base/heap.h"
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

// An archive whose comment (the script) is Script, stored in a "CMT" sub-block before a.txt.
test_archive::Builder WithScript(const std::string& Script) {
  Builder B;
  std::vector<uint8_t> H(ENTRY_FIXED_SIZE, 0);
  const auto Put32 = [&H](size_t At, uint32_t V) {
    for (int I = 0; I < 4; I++)
      H[At + size_t(I)] = uint8_t(V >> (8 * I));
  };
  Put32(OFFSET_PACKED_SIZE, uint32_t(Script.size()));
  Put32(OFFSET_UNPACKED_SIZE, uint32_t(Script.size()));
  Put32(OFFSET_DATA_CRC, ~Crc32(0xFFFFFFFF, Script.data(), Script.size()));
  H[OFFSET_UNPACK_VERSION] = 29;
  H[OFFSET_METHOD] = METHOD_STORED;
  H[OFFSET_NAME_LENGTH] = 3;
  H.insert(H.end(), {'C', 'M', 'T'});
  H[OFFSET_BLOCK_TYPE] = SUB_BLOCK;
  H[OFFSET_FLAGS] = uint8_t(FILE_ALWAYS);
  H[OFFSET_FLAGS + 1] = uint8_t(FILE_ALWAYS >> 8);
  H[OFFSET_HEADER_SIZE] = uint8_t(H.size());
  const uint16_t Check = HeaderCheckValue(H.data(), H.size());
  H[OFFSET_HEADER_CHECK] = uint8_t(Check);
  H[OFFSET_HEADER_CHECK + 1] = uint8_t(Check >> 8);
  B.Bytes.insert(B.Bytes.end(), H.begin(), H.end());
  B.Bytes.insert(B.Bytes.end(), Script.begin(), Script.end());
  B.Add({.Name = "a.txt", .Data = "A"}).End();
  return B;
}

constexpr const char* LICENSED = "License=My Terms\n{\nterm one\n}\n";

class StartDialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetGlobals();
    InitLeadBytes();
    UseModule(Builder().Add({.Name = "a.txt", .Data = "A"}).End());
    Host.Texts[ITEM_DESTINATION] = test_support::CorePath(Scratch.Root / "dest");
  }
  void TearDown() override {
    FreeScript(Script());
    FreeMemory(Globals().LicenseText);
    FreeMemory(Globals().InfoText);
  }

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

TEST_F(StartDialogTest, AcceptedLicenceShowsItsTextAndTheRunGoesOn) {
  UseModule(WithScript(LICENSED));
  Dialog.OnInit(Host);
  ASSERT_EQ(Host.LicenseRuns, 1);
  EXPECT_EQ(Host.License->Caption, "My Terms");
  EXPECT_EQ(Host.License->Viewer, "term one\r\n");
  EXPECT_FALSE(Host.License->Ended) << "the user saw it and answered";
  EXPECT_EQ(Host.Caption, "") << "the start dialog keeps its caption";
  EXPECT_EQ(Globals().LicenseText, nullptr);
  EXPECT_EQ(Globals().RunState, RUN_ACTIVE);
  EXPECT_FALSE(Host.Ended);
  Dialog.OnInstall(Host);
  EXPECT_EQ(ReadWhole(Scratch.Root / "dest" / "a.txt"), "A");
}

TEST_F(StartDialogTest, DeclinedLicenceCancelsBeforeAnythingIsExtracted) {
  // Silent=2 would press Install once the dialog is shown: the decline must stop that too.
  UseModule(WithScript(std::string("Silent=2\n") + LICENSED));
  Host.LicenseAnswer = 0;
  Dialog.OnInit(Host);
  EXPECT_EQ(Host.LicenseRuns, 1);
  EXPECT_EQ(Globals().RunState, RUN_CANCELLED);
  EXPECT_TRUE(Host.Ended);
  EXPECT_EQ(Host.Result, 1);
  EXPECT_FALSE(Host.InstallPosted);
  EXPECT_FALSE(fs::exists(Scratch.Root / "dest"));
  EXPECT_EQ(Globals().ExitState.Code, EXIT_OK) << "the cancelled run then ends with 255";
}

TEST_F(StartDialogTest, LicenceDialogRunsUnlessHiddenAndAcceptsWithoutALicence) {
  struct Case {
    const char* Script; // none: an archive without a comment
    int Silent;
    int Runs;
    bool Unseen; // the licence dialog ended itself as accepted
    const char* Caption;
  };
  int Index = 0;
  for (const Case C : {
           Case{nullptr, 0, 0, false, ""},
           Case{"Title=Setup\n", 0, 1, true, ""},
           Case{"License\n{\nterms\n}\n", 0, 1, false, ""},
           Case{LICENSED, 2, 1, false, "My Terms"},
           Case{LICENSED, 1, 0, false, ""},
           Case{"Silent=1\nLicense=My Terms\n{\nterms\n}\n", 0, 0, false, ""},
       }) {
    const std::string Name = C.Script != nullptr ? C.Script : "(no script)";
    ResetGlobals();
    FreeScript(Script());
    Globals().SilentMode = C.Silent;
    UseModule(C.Script != nullptr ? WithScript(C.Script) : Builder().Add({.Name = "a.txt"}).End());
    FakeDialogHost Run{Dialog};
    // A hidden run extracts at once: each into a folder of its own.
    Run.Texts[ITEM_DESTINATION] =
        test_support::CorePath(Scratch.Root / ("dest" + std::to_string(++Index)));
    Run.LicenseAnswer = 0; // a licence seen is declined: an unseen one must still pass
    Dialog.OnInit(Run);
    EXPECT_EQ(Run.LicenseRuns, C.Runs) << Name;
    if (Run.LicenseRuns == 0) continue;
    EXPECT_EQ(Run.License->Ended, C.Unseen) << Name;
    EXPECT_EQ(Run.License->Caption, C.Caption) << Name;
    EXPECT_EQ(Globals().RunState, C.Unseen ? RUN_ACTIVE : RUN_CANCELLED) << Name;
    if (C.Unseen) EXPECT_EQ(Run.License->Viewer, "") << Name;
  }
}

} // namespace
