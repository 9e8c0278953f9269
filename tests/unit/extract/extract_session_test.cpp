/*
 * Runs whole extractions on small archives built in the test and checks the files, messages and
 * exit code they leave. A Builder collects the entries, and Extract saves them as an archive, runs
 * a session with the "out" folder as the current folder, and keeps the number of entries
 * extracted. Switches such as YesToAll or a stored password live in the globals, so a test sets
 * them before it extracts and SetUp clears them. The last test calls the presize rule directly
 * with plain numbers.
 */
#include "base/globals.h"
#include "extract/extract_options.h"
#include "extract/extract_session.h"
#include "fs/charset.h"
#include "unit/extract/test_archive.h"
#include "unit/extract/test_support.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using test_archive::Builder;
using test_archive::Entry;
using test_support::ListTree;
using test_support::ReadWhole;

namespace {

class ExtractSessionTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetGlobals();
    InitLeadBytes();
  }

  // Saves the archive beside "out", extracts it into "out" and returns to the scratch root.
  void Extract(const Builder& Archive) {
    Archive.Save((Scratch.Root / "arc.vok").string());
    fs::create_directories(Out);
    // The session extracts into the current folder, and the archive name below is relative to it.
    fs::current_path(Out);
    auto Options = std::make_unique<ExtractOptions>();
    SetUpSfxOptions(*Options, "..\\arc.vok");
    auto Session = std::make_unique<ExtractSession>();
    Session->Run(*Options);
    // Copied out because the session is destroyed when this function returns.
    Extracted = Session->ExtractedCount;
    fs::current_path(Scratch.Root);
  }

  ExitCode Code() const { return Globals().ExitState.Code; }

  test_support::ScratchFolder Scratch;
  test_support::RecordingSink Sink;
  // Declared after Scratch because its initial value is built from Scratch.Root, and members are
  // initialized in the order they are declared.
  fs::path Out = Scratch.Root / "out";
  uint32_t Extracted = 0;
};

// Both kinds of slash separate folders in stored names, and docs/sub has no entry of its own, so
// it must be created on the way to its file.
TEST_F(ExtractSessionTest, ExtractsFilesFoldersAndEmptyFiles) {
  Builder A;
  A.Add({.Name = "docs", .Attributes = 0x10, .Folder = true})
      .Add({.Name = "docs\\readme.txt", .Data = "hello"})
      .Add({.Name = "docs/sub/deep.bin", .Data = std::string(70000, 'x')})
      .Add({.Name = "empty.txt"})
      .Add({.Name = "empty folder", .Attributes = 0x10, .Folder = true})
      .End();
  Extract(A);
  EXPECT_EQ(ListTree(Out),
            (std::vector<std::string>{"docs/", "docs/readme.txt", "docs/sub/", "docs/sub/deep.bin",
                                      "empty folder/", "empty.txt"}));
  EXPECT_EQ(ReadWhole(Out / "docs/readme.txt"), "hello");
  EXPECT_EQ(ReadWhole(Out / "docs/sub/deep.bin"), std::string(70000, 'x'));
  EXPECT_EQ(fs::file_size(Out / "empty.txt"), 0u);
  // Two folder entries and three files; the implied folder docs/sub is not counted.
  EXPECT_EQ(Extracted, 5u);
  EXPECT_EQ(Code(), EXIT_OK);
  EXPECT_TRUE(Sink.Logged("Extracting docs\\readme.txt", false));
  EXPECT_EQ(Sink.Highlighted(), 0u);
}

TEST_F(ExtractSessionTest, SetsModificationTimeAndReadOnly) {
  Builder A;
  // 2001-02-03 04:05:06 local time.
  const uint32_t Dos = (21u << 25) | (2u << 21) | (3u << 16) | (4u << 11) | (5u << 5) | 3u;
  // Attribute 0x21 is read-only (0x01) plus archive (0x20). In the DOS time the year counts from
  // 1980, so 21 is 2001, and seconds go in steps of two, so 3 means 6.
  A.Add({.Name = "ro.txt", .Data = "r", .Attributes = 0x21, .DosTime = Dos}).End();
  Extract(A);
  const auto Status = fs::status(Out / "ro.txt");
  EXPECT_EQ(Status.permissions() & fs::perms::owner_write, fs::perms::none);
  const auto Time = fs::last_write_time(Out / "ro.txt");
  const auto Seconds = std::chrono::duration_cast<std::chrono::seconds>(
                           fs::file_time_type::clock::to_sys(Time).time_since_epoch())
                           .count();
  // The local time zone decides the UTC value; it lies within a day of the UTC reading.
  EXPECT_NEAR(double(Seconds), 981173106.0, 86400.0);
}

// Stored is the name exactly as the archive holds it; Written is the path, below the destination,
// where the file must end up.
struct HostileName {
  const char* Stored;
  const char* Written;
};

// GoogleTest finds this overload by argument lookup and shows the stored name instead of the raw
// bytes of the struct.
void PrintTo(const HostileName& Name, std::ostream* Out) {
  *Out << Name.Stored;
}

class HostileNameTest : public ExtractSessionTest,
                        public ::testing::WithParamInterface<HostileName> {};

// Lists the whole scratch folder rather than just "out", so a file that climbed one level up is
// found. The name must also still produce its file at the expected place; refusing the entry would
// not pass.
TEST_P(HostileNameTest, StaysInsideTheDestination) {
  Builder A;
  A.Add({.Name = GetParam().Stored, .Data = "payload"}).End();
  fs::create_directories(Scratch.Root / "out");
  const auto Before = ListTree(Scratch.Root);
  Extract(A);
  auto After = ListTree(Scratch.Root);
  std::vector<std::string> Outside;
  // Folders are listed with a trailing slash, so "out/" itself passes the prefix test; the saved
  // archive is the only other path allowed.
  for (const auto& P : After)
    if (P.rfind("out/", 0) != 0 && P != "arc.vok") Outside.push_back(P);
  // The message is evaluated only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(Outside.empty()) << Outside.front();
  EXPECT_EQ(ReadWhole(Out / GetParam().Written), "payload");
}

// Drive letters, leading slashes and dot-only folders are dropped, and a server name goes together
// with its share, which leaves d/x.txt. Whatever stands before a parent step goes too, so
// a\..\..\f.txt becomes f.txt, while folders after the last such step are kept, as in etc/x.txt.
INSTANTIATE_TEST_SUITE_P(
    Names, HostileNameTest,
    ::testing::Values(HostileName{"..\\..\\x.txt", "x.txt"}, HostileName{"C:\\x.txt", "x.txt"},
                      HostileName{"\\\\srv\\share\\d\\x.txt", "d/x.txt"},
                      HostileName{"/.\\./x.txt", "x.txt"}, HostileName{"a\\..\\..\\f.txt", "f.txt"},
                      HostileName{"../../../etc/x.txt", "etc/x.txt"},
                      HostileName{"C:..\\x.txt", "x.txt"}, HostileName{"...\\x.txt", "x.txt"}));

// The damaged file is written first and then deleted. The good entry after it does not reset the
// exit code.
TEST_F(ExtractSessionTest, CrcMismatchRemovesTheFileAndGoesOn) {
  Builder A;
  A.Add({.Name = "bad.txt", .Data = "damaged", .WrongCrc = true})
      .Add({.Name = "good.txt", .Data = "fine"})
      .End();
  Extract(A);
  EXPECT_FALSE(fs::exists(Out / "bad.txt"));
  EXPECT_EQ(ReadWhole(Out / "good.txt"), "fine");
  EXPECT_TRUE(Sink.Logged("CRC failed in bad.txt", true));
  EXPECT_EQ(Code(), EXIT_BAD_DATA);
}

TEST_F(ExtractSessionTest, EncryptedCrcMismatchNamesThePassword) {
  // With a password present the entry is processed, so the failure only shows at the CRC, and the
  // message has to mention the password as a possible cause.
  Globals().StoredPassword.Assign("secret");
  Builder A;
  A.Add({.Name = "e.txt", .Data = std::string(16, 'z'), .Flags = FILE_ENCRYPTED}).End();
  Extract(A);
  EXPECT_FALSE(fs::exists(Out / "e.txt"));
  EXPECT_TRUE(Sink.Logged("CRC failed in the encrypted file e.txt (wrong password ?)", true));
  EXPECT_EQ(Code(), EXIT_BAD_DATA);
}

// No password is stored here, so the run stops at the first entry: the plain file after it is not
// extracted either, and the run counts as cancelled. The exit code is a warning, not the bad data
// of a CRC failure.
TEST_F(ExtractSessionTest, RefusedPasswordEndsTheArchive) {
  Builder A;
  A.Add({.Name = "e.txt", .Data = std::string(16, 'z'), .Flags = FILE_ENCRYPTED})
      .Add({.Name = "after.txt", .Data = "a"})
      .End();
  Extract(A);
  EXPECT_TRUE(Sink.Logged("Wrong password for e.txt", true));
  EXPECT_FALSE(fs::exists(Out / "after.txt"));
  EXPECT_EQ(Globals().RunState, RUN_CANCELLED);
  EXPECT_EQ(Globals().ErrorCount, 2);
  EXPECT_EQ(Code(), EXIT_WARNING);
}

// A failed header check is reported but does not stop the entry: the name and sizes are still
// used, and the exit code is only a warning.
TEST_F(ExtractSessionTest, BrokenHeaderCheckIsReportedAndTheEntryStillExtracts) {
  Builder A;
  A.Add({.Name = "checked.txt", .Data = "data", .BreakCheck = true}).End();
  Extract(A);
  EXPECT_TRUE(Sink.Logged("The file \"checked.txt\" header is corrupt", true));
  EXPECT_EQ(ReadWhole(Out / "checked.txt"), "data");
  EXPECT_EQ(Code(), EXIT_WARNING);
}

// An entry that cannot be unpacked must be stepped over by its packed size, or the next header
// would be read from the wrong place.
TEST_F(ExtractSessionTest, UnknownMethodIsSkippedAndTheNextEntryExtracts) {
  Builder A;
  A.Add({.Name = "old.bin", .Data = "zz", .UnpackVersion = 15, .Method = 0x33})
      .Add({.Name = "stored20.txt", .Data = "any version", .UnpackVersion = 20})
      .End();
  Extract(A);
  EXPECT_TRUE(Sink.Logged("Unknown method in old.bin", true));
  EXPECT_FALSE(fs::exists(Out / "old.bin"));
  EXPECT_EQ(ReadWhole(Out / "stored20.txt"), "any version");
  EXPECT_EQ(Code(), EXIT_WARNING);
}

// Attribute 0x08 marks a volume label, and the second entry carries the version flag; both are
// passed over silently. The AV sub-block ends extraction, so kept.txt before it is written and
// sealed.txt after it is not. None of this changes the exit code.
TEST_F(ExtractSessionTest, EntriesThatProduceNoOutput) {
  Builder A;
  A.Add({.Name = "label", .Attributes = 0x08})
      .Add({.Name = "file.txt;2", .Data = "v2", .Flags = FILE_VERSION})
      .Add({.Name = "kept.txt", .Data = "k"})
      .Sub("AV")
      .Add({.Name = "sealed.txt", .Data = "s"})
      .End();
  Extract(A);
  EXPECT_EQ(ListTree(Out), std::vector<std::string>{"kept.txt"});
  EXPECT_FALSE(Sink.Logged("Extracting label", false));
  EXPECT_EQ(Code(), EXIT_OK);
}

// An authenticity block of its own has the same effect as the sub-block form: what came before
// stays, what follows is ignored without a message.
TEST_F(ExtractSessionTest, AuthenticityBlockStopsLaterEntries) {
  Builder A;
  A.Add({.Name = "first.txt", .Data = "1"}).Other(AV_BLOCK).Add({.Name = "second.txt"}).End();
  Extract(A);
  EXPECT_EQ(ListTree(Out), std::vector<std::string>{"first.txt"});
  EXPECT_EQ(Sink.Highlighted(), 0u);
}

TEST_F(ExtractSessionTest, NothingExtractedIsAWarning) {
  Builder A;
  A.End();
  Extract(A);
  EXPECT_EQ(Extracted, 0u);
  EXPECT_EQ(Code(), EXIT_WARNING);
  EXPECT_EQ(Sink.Highlighted(), 0u); // message 835 has no text
}

// Sets up the session by hand because Extract would save an archive first. The message repeats the
// name as it was given.
TEST_F(ExtractSessionTest, ArchiveThatCannotBeOpenedIsExitCodeSix) {
  fs::create_directories(Out);
  fs::current_path(Out);
  auto Options = std::make_unique<ExtractOptions>();
  SetUpSfxOptions(*Options, "..\\missing.vok");
  auto Session = std::make_unique<ExtractSession>();
  Session->Run(*Options);
  EXPECT_EQ(Code(), EXIT_OPEN_FAILED);
  EXPECT_TRUE(Sink.Logged("Cannot open ..\\missing.vok", true));
}

TEST_F(ExtractSessionTest, ExistingFileWithoutAPromptCancelsTheRun) {
  fs::create_directories(Out);
  test_support::WriteWhole(Out / "taken.txt", "old");
  Builder A;
  A.Add({.Name = "taken.txt", .Data = "new"}).End();
  // GoogleTest runs the statement in a child process, so the exit with code 255 does not end the
  // test program.
  EXPECT_EXIT(Extract(A), ::testing::ExitedWithCode(255), "");
}

// Removing the write permission first means that replacement has to cope with a read-only file as
// well as an existing one.
TEST_F(ExtractSessionTest, YesToAllReplacesAReadOnlyFile) {
  fs::create_directories(Out);
  test_support::WriteWhole(Out / "taken.txt", "old");
  fs::permissions(Out / "taken.txt", fs::perms::owner_write, fs::perm_options::remove);
  Globals().YesToAll = true;
  Builder A;
  A.Add({.Name = "taken.txt", .Data = "new"}).End();
  Extract(A);
  EXPECT_EQ(ReadWhole(Out / "taken.txt"), "new");
  EXPECT_EQ(Code(), EXIT_OK);
}

// Skipping on the user's standing answer is not an error, so the exit code stays OK and later
// entries are still extracted.
TEST_F(ExtractSessionTest, NoToAllSkipsAnExistingFile) {
  fs::create_directories(Out);
  test_support::WriteWhole(Out / "taken.txt", "old");
  Globals().NoToAll = true;
  Builder A;
  A.Add({.Name = "taken.txt", .Data = "new"}).Add({.Name = "other.txt", .Data = "o"}).End();
  Extract(A);
  EXPECT_EQ(ReadWhole(Out / "taken.txt"), "old");
  EXPECT_EQ(ReadWhole(Out / "other.txt"), "o");
  EXPECT_EQ(Code(), EXIT_OK);
}

// The file named dir has to be removed before the folder can be made; in.txt can be read back only
// if that happened.
TEST_F(ExtractSessionTest, FolderEntryReplacesAFileInTheWay) {
  fs::create_directories(Out);
  test_support::WriteWhole(Out / "dir", "a file");
  Globals().YesToAll = true;
  Builder A;
  A.Add({.Name = "dir", .Attributes = 0x10, .Folder = true})
      .Add({.Name = "dir\\in.txt", .Data = "i"})
      .End();
  Extract(A);
  EXPECT_EQ(ReadWhole(Out / "dir/in.txt"), "i");
}

// A parent that is a file makes the path impossible to create. The run goes on, but the create
// failure remains the exit code.
TEST_F(ExtractSessionTest, FileWhoseFolderIsAFileCannotBeCreated) {
  fs::create_directories(Out);
  test_support::WriteWhole(Out / "blocker", "x");
  Builder A;
  A.Add({.Name = "blocker\\f.txt", .Data = "f"}).Add({.Name = "ok.txt", .Data = "ok"}).End();
  Extract(A);
  EXPECT_TRUE(Sink.Logged("Cannot create blocker\\f.txt", true));
  EXPECT_EQ(ReadWhole(Out / "ok.txt"), "ok");
  EXPECT_EQ(Code(), EXIT_CREATE_FAILED);
}

TEST_F(ExtractSessionTest, Utf8NameIsUsed) {
  Builder A;
  // The literal is split before the letter e because a hex escape takes every hex digit that
  // follows it, and \x9Fe would be one escape. The plain name "x" is not used when a UTF-8 name is
  // present.
  A.Add({.Name = "x",
         .Data = "u",
         .Utf8Name = "Gr\xC3\xBC\xC3\x9F"
                     "e/\xD1\x84.txt"})
      .End();
  Extract(A);
  EXPECT_EQ(ReadWhole(Out / fs::path(u8"Grüße/ф.txt")), "u");
}

// The header claims 2^40 packed bytes where four exist, and an unpacked size of 2^63, which is
// negative as a signed 64-bit number. The entry must end as bad data with no file left behind.
TEST_F(ExtractSessionTest, HugePackedSizeNeitherOverflowsNorPresizes) {
  Builder A;
  A.Add({.Name = "huge.bin",
         .Data = "tiny",
         .OverrideSizes = true,
         .PackedSize = uint64_t(1) << 40,
         .UnpackedSize = uint64_t(1) << 63})
      .End();
  Extract(A);
  EXPECT_FALSE(fs::exists(Out / "huge.bin"));
  EXPECT_EQ(Code(), EXIT_BAD_DATA);
}

struct PresizeCase {
  uint64_t Packed;
  uint64_t Unpacked;
  uint64_t ArchiveLength;
  // The expected answer for the three sizes above.
  bool Presize;
};

// Packed data must be more than 1/2048 of the unpacked size: 20480 / 2048 is 10, so 10 fails and
// 11 passes. The archive length matters only for large files: 99,999,999 bytes still count as
// small, so an archive length of 1 is accepted there. Multiplying instead of dividing would fail
// on that row, since 2^53 * 2048 is 2^64.
TEST(ShouldPresizeOutput, PlausibleSizesOnly) {
  const uint64_t Max = ~uint64_t(0);
  const PresizeCase Cases[] = {
      {1000, 1000, 5000, true},
      {10, 20480, 5000, false}, // packed is exactly 1/2048
      {11, 20480, 5000, true},
      {100, 100000000, 50, false},            // large, and the archive is shorter than the data
      {100000, 100000000, 200000, true},      // large, but the archive holds the data
      {uint64_t(1) << 53, 99999999, 1, true}, // the product would wrap to 0
      {Max, Max, Max, false},
      {uint64_t(1) << 63, uint64_t(1) << 63, 1000, false},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(ShouldPresizeOutput(C.Packed, C.Unpacked, C.ArchiveLength), C.Presize)
        << C.Packed << " " << C.Unpacked;
}

} // namespace
