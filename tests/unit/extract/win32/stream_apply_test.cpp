// Alternate streams from "STM" sub-blocks on Windows. Wine keeps a stream "f:s" as a separate
// file of that name, so these tests see the path a stream was written to, not NTFS semantics.
#include "archive/archive_reader.h"
#include "base/globals.h"
#include "extract/entry_sub_block.h"
#include "extract/extract_options.h"
#include "extract/extract_session.h"
#include "fs/charset.h"
#include "fs/file_attributes.h"
#include "fs/finder.h"
#include "fs/win32/windows_api.h"
#include "unit/extract/stream_archive.h"
#include "unit/extract/test_archive.h"
#include "unit/extract/test_support.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using stream_archive::AddStream;
using test_archive::Builder;
using test_support::ListTree;

namespace {

struct Times {
  FileTime Created = 0;
  FileTime Accessed = 0;
  FileTime Written = 0;
  bool operator==(const Times&) const = default;
};

Times TimesOf(const char* Name) {
  FoundFile Found;
  EXPECT_TRUE(LookupFile(Name, nullptr, Found)) << Name;
  return {Found.CreateFileTime, Found.AccessFileTime, Found.WriteFileTime};
}

// A read-only host file with times far from now.
void MakeHost(const char* Name) {
  test_support::WriteWhole(Name, "host");
  const HANDLE File =
      CreateFileA(Name, FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(File, INVALID_HANDLE_VALUE);
  // 2001-02-03, 2002-03-04 and 2003-04-05, as UTC file times.
  const FILETIME Created{0x403F8000, 0x01C08D74};
  const FILETIME Accessed{0x87010000, 0x01C1C30F};
  const FILETIME Written{0x4CFFC000, 0x01C2FB06};
  ASSERT_TRUE(SetFileTime(File, &Created, &Accessed, &Written));
  CloseHandle(File);
  ASSERT_TRUE(WriteAttributes(Name, nullptr, ATTRIBUTE_READONLY | ATTRIBUTE_ARCHIVE));
}

class StreamApplyTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetGlobals();
    InitLeadBytes();
  }
  // Wine keeps the stream of "a" as a file "a:s", which the scratch folder's clean-up would
  // take for s on drive a: (and wait for that drive).
  void TearDown() override { (void)DeleteFileA((Out.string() + "\\a:s").c_str()); }

  void Extract(const Builder& Archive) {
    Archive.Save((Scratch.Root / "arc.vok").string());
    fs::create_directories(Out);
    fs::current_path(Out);
    auto Options = std::make_unique<ExtractOptions>();
    SetUpSfxOptions(*Options, "..\\arc.vok");
    auto Session = std::make_unique<ExtractSession>();
    Session->Run(*Options);
    fs::current_path(Scratch.Root);
  }

  // Applies the stream Name of an archive of its own to the file Host, as extraction does.
  void ApplyTo(const char* Host, const std::u16string& Name, const std::string& Data) {
    Builder A;
    A.Add({.Name = "unused.txt", .Data = "u"});
    AddStream(A, Name, Data);
    A.End();
    A.Save((Scratch.Root / "direct.vok").string());
    ExtractOptions Options;
    ArchiveReader Reader(&Options);
    ASSERT_TRUE(Reader.Open("direct.vok"));
    ASSERT_TRUE(Reader.RecognizeArchive(false));
    ASSERT_NE(Reader.FindSubBlock(SUB_STREAM), 0u);
    ApplyEntrySubBlock(Options, Reader, Host, nullptr);
  }

  ExitCode Code() const { return Globals().ExitState.Code; }

  test_support::ScratchFolder Scratch;
  test_support::RecordingSink Sink;
  fs::path Out = Scratch.Root / "out";
};

TEST_F(StreamApplyTest, AStreamIsWrittenBesideItsHost) {
  Builder A;
  A.Add({.Name = "data.txt", .Data = "main"});
  AddStream(A, u":note", "hello");
  AddStream(A, u":typed:$DATA", "typed");
  // A one-letter host: ".\a:s", not the drive a:.
  A.Add({.Name = "a", .Data = "letter"});
  AddStream(A, u":s", "for a");
  A.End();
  Extract(A);
  EXPECT_EQ(Code(), EXIT_OK);
  EXPECT_EQ(test_support::ReadWhole(Out / "data.txt"), "main");
  EXPECT_EQ(test_support::ReadWhole(Out / "data.txt:note"), "hello");
  EXPECT_EQ(test_support::ReadWhole(Out / "data.txt:typed:$DATA"), "typed");
  // As a path "a:s" would be s on drive a:.
  EXPECT_EQ(test_support::ReadWhole(Out.string() + "\\a:s"), "for a");
}

TEST_F(StreamApplyTest, AReadOnlyHostKeepsItsAttributeAndTimes) {
  MakeHost("ro.txt");
  const Times Before = TimesOf("ro.txt");
  ApplyTo("ro.txt", u":s", "stream");
  EXPECT_EQ(Code(), EXIT_OK);
  EXPECT_EQ(test_support::ReadWhole("ro.txt:s"), "stream");
  EXPECT_NE(ReadAttributes("ro.txt", nullptr) & ATTRIBUTE_READONLY, 0u);
  EXPECT_EQ(TimesOf("ro.txt"), Before);
}

TEST_F(StreamApplyTest, AStreamThatCannotBeCreatedStillRestoresItsHost) {
  MakeHost("h.txt");
  const Times Before = TimesOf("h.txt");
  if (!CreateDirectoryA("h.txt:s", nullptr))
    GTEST_SKIP() << "a folder cannot take a stream's name here (not Wine)";
  ApplyTo("h.txt", u":s", "stream");
  EXPECT_EQ(Code(), EXIT_CREATE_FAILED);
  EXPECT_TRUE(Sink.Logged("Cannot create h.txt:s", true));
  EXPECT_NE(ReadAttributes("h.txt", nullptr) & ATTRIBUTE_READONLY, 0u);
  EXPECT_EQ(TimesOf("h.txt"), Before);
}

TEST_F(StreamApplyTest, ATooLongPathIsBadDataWithoutAMessage) {
  // 1019 units of host and 7 of name: 1026.
  const std::string Host(1019, 'h');
  ApplyTo(Host.c_str(), u":ssssss", "never");
  EXPECT_EQ(Code(), EXIT_BAD_DATA);
  EXPECT_TRUE(Sink.Lines.empty());
  EXPECT_EQ(ListTree(Scratch.Root), (std::vector<std::string>{"direct.vok"}));
}

TEST_F(StreamApplyTest, HostileNamesReachNothing) {
  fs::create_directories(Out / "deep" / "er");
  Builder A;
  A.Add({.Name = "deep\\er\\x", .Data = "x"});
  for (const std::u16string& Name :
       {std::u16string(u":x\\..\\..\\e.exe"), std::u16string(u":..\\e.exe"),
        std::u16string(u"\\..\\e.exe"), std::u16string(u"::$INDEX_ALLOCATION"),
        std::u16string(u":a/b"), std::u16string(u"::$DATA")})
    AddStream(A, Name, "payload");
  A.End();
  Extract(A);
  EXPECT_EQ(Code(), EXIT_BAD_DATA);
  EXPECT_TRUE(Sink.Lines.size() == 1u) << "only the entry's own line";
  EXPECT_EQ(ListTree(Scratch.Root), (std::vector<std::string>{"arc.vok", "out/", "out/deep/",
                                                              "out/deep/er/", "out/deep/er/x"}));
  EXPECT_EQ(test_support::ReadWhole(Out / "deep" / "er" / "x"), "x");
}

} // namespace
