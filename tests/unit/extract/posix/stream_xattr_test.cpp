// Streams become "user." extended attributes on Linux; descriptors are read past.
#include "archive/archive_reader.h"
#include "base/globals.h"
#include "extract/entry_sub_block.h"
#include "extract/extract_options.h"
#include "extract/extract_session.h"
#include "fs/charset.h"
#include "unit/extract/stream_archive.h"
#include "unit/extract/test_archive.h"
#include "unit/extract/test_support.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <vector>

namespace fs = std::filesystem;
using stream_archive::AddSecurity;
using stream_archive::AddStream;
using stream_archive::AddSub;
using test_archive::Builder;
using test_support::ListTree;

namespace {

// Any failure gives "(none)", so a missing attribute differs from an empty one. The buffer is
// larger than the 65536 bytes Linux allows for a value.
std::string Attribute(const fs::path& File, const char* Name) {
  char Value[70000];
  const ssize_t Size = getxattr(File.c_str(), Name, Value, sizeof Value);
  return Size < 0 ? std::string("(none)") : std::string(Value, size_t(Size));
}

// The kernel returns the names one after another, each ended by a zero byte: "user.a" takes bytes
// 0 to 6 and the next name starts at 7. An error gives a negative size and so an empty list.
std::vector<std::string> AttributeNames(const fs::path& File) {
  char List[4096];
  const ssize_t Size = listxattr(File.c_str(), List, sizeof List);
  std::vector<std::string> Names;
  for (ssize_t At = 0; At < Size; At += ssize_t(std::strlen(List + At)) + 1)
    Names.emplace_back(List + At);
  return Names;
}

// /tmp may be a file system without user attributes: the tests work under the build folder.
class StreamXattrTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetGlobals();
    InitLeadBytes();
    const auto* Test = ::testing::UnitTest::GetInstance()->current_test_info();
    Root = fs::path(VEXLOR_BINARY_DIR) / "stream-xattr-tests" / Test->name();
    // A run that was stopped may have left files here; they would disturb the exact folder
    // listings.
    fs::remove_all(Root);
    fs::create_directories(Root / "out");
    Saved = fs::current_path();
    const fs::path Probe = Root / "probe";
    test_support::WriteWhole(Probe, "p");
    // Tries a real attribute, since only that shows whether the file system takes them. A skip
    // here leaves out the test body, but TearDown still runs.
    if (setxattr(Probe.c_str(), "user.probe", "1", 1, 0) != 0)
      GTEST_SKIP() << "the file system under " << Root << " refuses user extended attributes ("
                   << std::strerror(errno) << ")";
    fs::remove(Probe);
  }
  void TearDown() override {
    // The current folder may lie inside Root, so it is left before Root is deleted.
    fs::current_path(Saved);
    std::error_code Ignored;
    // Read-only files and folders get their permissions back first, because a folder without write
    // permission cannot be emptied. Errors are ignored so that cleanup does not throw.
    for (auto& P : fs::recursive_directory_iterator(Root, Ignored))
      fs::permissions(P.path(), fs::perms::owner_all, fs::perm_options::add, Ignored);
    fs::remove_all(Root, Ignored);
  }

  void Extract(const Builder& Archive, bool RestoreSecurity = true) {
    Archive.Save((Root / "arc.vok").string());
    fs::current_path(Root / "out");
    auto Options = std::make_unique<ExtractOptions>();
    SetUpSfxOptions(*Options, "../arc.vok");
    Options->RestoreSecurity = RestoreSecurity;
    auto Session = std::make_unique<ExtractSession>();
    Session->Run(*Options);
    fs::current_path(Root);
  }

  ExitCode Code() const { return Globals().ExitState.Code; }

  fs::path Root;
  fs::path Saved;
  test_support::RecordingSink Sink;
};

// Each stream belongs to the entry added just before it, so the order of the Add calls matters.
// The leading colon and a :$DATA ending are removed and "user." is put in front; U+0416 becomes
// the UTF-8 bytes D0 96.
TEST_F(StreamXattrTest, EachStreamBecomesAUserAttribute) {
  Builder A;
  A.Add({.Name = "a.txt", .Data = "data"});
  AddStream(A, u":color", "blue");
  AddStream(A, u":bin:$DATA", std::string("\0\xff\x10", 3));
  AddStream(A, u":\u0416", "zhe");
  // A descriptor has no meaning here, even a valid-looking one.
  AddSecurity(A, std::string(20, '\0'));
  A.Add({.Name = "b", .Data = "one letter"});
  AddStream(A, u":s", "for b");
  A.Add({.Name = "dir", .Attributes = 0x10, .Folder = true});
  AddStream(A, u":tag", "folder");
  A.End();
  Extract(A);
  EXPECT_EQ(Code(), EXIT_OK);
  EXPECT_EQ(Sink.Highlighted(), 0u);
  const fs::path Out = Root / "out";
  EXPECT_EQ(ListTree(Out), (std::vector<std::string>{"a.txt", "b", "dir/"}));
  EXPECT_EQ(test_support::ReadWhole(Out / "a.txt"), "data");
  EXPECT_EQ(Attribute(Out / "a.txt", "user.color"), "blue");
  EXPECT_EQ(Attribute(Out / "a.txt", "user.bin"), std::string("\0\xff\x10", 3));
  EXPECT_EQ(Attribute(Out / "a.txt", "user.\xd0\x96"), "zhe");
  EXPECT_EQ(Attribute(Out / "b", "user.s"), "for b");
  EXPECT_EQ(Attribute(Out / "dir", "user.tag"), "folder");
}

// Mode 0100444 is a regular file that nobody may write, yet it must still receive its attribute
// and end up with exactly 0444.
TEST_F(StreamXattrTest, AReadOnlyFileKeepsItsMode) {
  Builder A;
  A.Add({.Name = "ro.txt", .Data = "r", .Attributes = 0100444, .HostSystem = HOST_UNIX});
  AddStream(A, u":note", "kept");
  A.End();
  Extract(A);
  EXPECT_EQ(Code(), EXIT_OK);
  EXPECT_EQ(Attribute(Root / "out" / "ro.txt", "user.note"), "kept");
  struct stat Info {};
  ASSERT_EQ(stat((Root / "out" / "ro.txt").c_str(), &Info), 0);
  EXPECT_EQ(Info.st_mode & 0777, 0444u);
}

TEST_F(StreamXattrTest, HostileNamesAreSkippedWithoutAMessage) {
  // Path separators, parent steps, other stream types, an embedded zero, empty names and one of
  // 1025 units. The zero needs the explicit length 4, or the string would end at it.
  const std::u16string Names[] = {
      u":x\\..\\..\\e.exe",
      u":..\\e.exe",
      u"\\..\\x",
      u"::$INDEX_ALLOCATION",
      u"::$DATA",
      u":a/b",
      std::u16string(u":a\0b", 4),
      u"",
      u":",
      u":" + std::u16string(1024, u'n'),
  };
  for (const std::u16string& Name : Names) {
    // Each name starts from a clean exit code; otherwise the bad data of the previous name would
    // hide one that was accepted.
    ResetGlobals();
    Builder A;
    A.Add({.Name = "host.txt", .Data = "h"});
    AddStream(A, Name, "payload");
    A.End();
    fs::remove_all(Root / "out");
    fs::create_directories(Root / "out");
    Extract(A);
    EXPECT_EQ(Code(), EXIT_BAD_DATA) << Name.size();
    EXPECT_TRUE(AttributeNames(Root / "out" / "host.txt").empty()) << Name.size();
    // Lists all of Root, so a file written beside or above "out" would show up.
    EXPECT_EQ(ListTree(Root), (std::vector<std::string>{"arc.vok", "out/", "out/host.txt"}));
  }
  // An odd byte count: the last byte is ignored, and what is left is a good name.
  ResetGlobals();
  Builder A;
  A.Add({.Name = "odd.txt", .Data = "o"});
  // Built with AddSub because the stored name must be malformed: two units are four bytes, and the
  // extra x makes five.
  AddSub(A, {.Name = "STM", .Data = "v", .Extra = stream_archive::StoredName(u":k") + "x"});
  A.End();
  Extract(A);
  EXPECT_EQ(Code(), EXIT_OK);
  EXPECT_EQ(Attribute(Root / "out" / "odd.txt", "user.k"), "v");
  EXPECT_EQ(Sink.Highlighted(), 0u);
}

TEST_F(StreamXattrTest, AStreamPathOf1026UnitsIsRefused) {
  // Nine folders of 100 characters and a file: a host path of 1000 units, then 26 of name.
  std::string Host;
  // Nine folders of 100 characters with a separator each make 909, and the 91 of the file name
  // bring it to 1000.
  for (int I = 0; I < 9; I++)
    Host += std::string(100, char('a' + I)) + "\\";
  Host += std::string(91, 'f');
  ASSERT_EQ(Host.size(), 1000u);
  Builder A;
  A.Add({.Name = Host, .Data = "deep"});
  // With its colon this name has 26 units, 1026 in total, and is refused; the next has 25 and
  // passes at 1025.
  AddStream(A, u":" + std::u16string(25, u's'), "too long");
  AddStream(A, u":" + std::u16string(24, u's'), "fits");
  A.End();
  Extract(A);
  EXPECT_EQ(Code(), EXIT_BAD_DATA);
  EXPECT_EQ(Sink.Highlighted(), 0u);
  std::string File = Host;
  for (char& C : File)
    if (C == '\\') C = '/';
  EXPECT_EQ(AttributeNames(Root / "out" / File),
            (std::vector<std::string>{"user." + std::string(24, 's')}));
}

TEST_F(StreamXattrTest, WhatNoAttributeCanHoldIsReadPast) {
  Builder A;
  A.Add({.Name = "big.txt", .Data = "b"});
  // One byte more than the 65536 an attribute value can hold.
  AddStream(A, u":large", std::string(65537, 'L'));
  // 200 Cyrillic letters are 400 bytes of UTF-8: beyond an attribute name's 255.
  AddStream(A, u":" + std::u16string(200, u'\u0416'), "long name");
  // It is found only if the data of both unusable streams was skipped exactly. Dropping those two
  // is not an error, so the exit code stays OK.
  AddStream(A, u":after", "still read");
  A.End();
  Extract(A);
  EXPECT_EQ(Code(), EXIT_OK);
  EXPECT_EQ(AttributeNames(Root / "out" / "big.txt"), (std::vector<std::string>{"user.after"}));
}

// The CRC is known only after all the data is read, so the attribute must not be set before that.
TEST_F(StreamXattrTest, DamagedStreamDataIsNotStored) {
  Builder A;
  A.Add({.Name = "c.txt", .Data = "c"});
  AddSub(
      A,
      {.Name = "STM", .Data = "bad", .Extra = stream_archive::StoredName(u":k"), .WrongCrc = true});
  A.End();
  Extract(A);
  EXPECT_EQ(Code(), EXIT_BAD_DATA);
  EXPECT_TRUE(AttributeNames(Root / "out" / "c.txt").empty());
}

TEST_F(StreamXattrTest, AHostThatCannotTakeTheStreamIsReported) {
  Builder A;
  A.Add({.Name = "x.txt", .Data = "x"});
  AddStream(A, u":s", "v");
  A.End();
  A.Save((Root / "arc.vok").string());
  ExtractOptions Options;
  ArchiveReader Reader(&Options);
  ASSERT_TRUE(Reader.Open((Root / "arc.vok").c_str()));
  ASSERT_TRUE(Reader.RecognizeArchive(false));
  // Leaves the reader at the stream's sub-block, which ApplyEntrySubBlock then works on; the
  // archive must have been opened and recognized first.
  ASSERT_NE(Reader.FindSubBlock(SUB_STREAM), 0u);
  // The host is passed by name, so a file that was never extracted can be given. The message joins
  // that name and the stream's name.
  const std::string Missing = test_support::CorePath(Root / "missing.txt");
  ApplyEntrySubBlock(Options, Reader, Missing.c_str(), nullptr);
  EXPECT_EQ(Code(), EXIT_CREATE_FAILED);
  EXPECT_TRUE(Sink.Logged("Cannot create " + Missing + ":s", true));
}

} // namespace
