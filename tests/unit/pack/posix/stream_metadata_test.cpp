// On Linux the streams vok stores are the files' "user." extended attributes; names that an
// extraction would refuse are left out and named.
#include "fs/charset.h"
#include "pack/file_metadata.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/xattr.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

class StreamMetadataTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitLeadBytes();
    // The folder carries the test's name, so tests of this fixture that run at the same time do
    // not share files.
    Folder = fs::path(VEXLOR_BINARY_DIR) / "stream-metadata-tests" /
             ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(Folder);
    fs::create_directories(Folder);
    File = Folder / "f.txt";
    // The unnamed stream closes at the end of the statement; the file must exist before an
    // attribute can be set on it.
    std::ofstream(File) << "data";
    // Support depends on the file system, so a trial attribute decides whether the test runs. It
    // is removed afterwards, or it would show up as a stream.
    if (!Set("user.probe", "1"))
      GTEST_SKIP() << "the file system under " << Folder << " refuses user extended attributes ("
                   << std::strerror(errno) << ")";
    (void)removexattr(File.c_str(), "user.probe");
  }
  void TearDown() override { fs::remove_all(Folder); }

  // The value's length is passed along, so it may contain zero bytes. Flags of 0 create the
  // attribute or replace an existing one.
  bool Set(const char* Name, const std::string& Value) {
    return setxattr(File.c_str(), Name, Value.data(), Value.size(), 0) == 0;
  }

  fs::path Folder;
  fs::path File;
};

TEST_F(StreamMetadataTest, UserAttributesBecomeStreams) {
  ASSERT_TRUE(Set("user.color", "blue"));
  // The name is U+0416 in UTF-8. The explicit length of 2 keeps the value from ending at its
  // leading zero byte.
  ASSERT_TRUE(Set("user.\xd0\x96", std::string("\0\1", 2)));
  ASSERT_TRUE(Set("user.a:b", "colon"));
  ASSERT_TRUE(Set("user.a/b", "slash"));
  ASSERT_TRUE(Set("user.bad\xff", "not UTF-8"));
  std::vector<FileStream> Streams;
  std::vector<std::string> Skipped;
  std::string Error;
  ASSERT_TRUE(ReadFileStreams(File.string(), u"", Streams, Skipped, Error)) << Error;
  std::vector<std::u16string> Names;
  for (const FileStream& S : Streams)
    Names.push_back(S.Name);
  // Attributes are listed in no promised order, so the names are sorted before comparing.
  std::sort(Names.begin(), Names.end());
  EXPECT_EQ(Names, (std::vector<std::u16string>{u":color", u":\u0416"}));
  for (const FileStream& S : Streams)
    EXPECT_EQ(std::string(S.Data.begin(), S.Data.end()),
              S.Name == u":color" ? std::string("blue") : std::string("\0\1", 2));
  // The names with a colon, a slash and an invalid UTF-8 byte are reported here, and reading still
  // succeeds.
  EXPECT_EQ(Skipped.size(), 3u);
}

TEST_F(StreamMetadataTest, TheStreamNameFollowsTheNameFieldAsUtf16) {
  const EntryFields Fields = StreamFields(u":\u0416s");
  EXPECT_EQ(Fields.Name, "STM");
  // Units are stored low byte first, so U+0416 becomes 16 04. The colon is kept and no terminator
  // follows.
  EXPECT_EQ(Fields.SubBlockData, (std::vector<uint8_t>{':', 0, 0x16, 0x04, 's', 0}));
  // The limit of 255 units does not count the colon.
  EXPECT_TRUE(IsStorableStreamName(u":" + std::u16string(255, u'n')));
  EXPECT_FALSE(IsStorableStreamName(u":" + std::u16string(256, u'n')));
  EXPECT_FALSE(IsStorableStreamName(u":"));
}

TEST_F(StreamMetadataTest, DescriptorsComeOnlyFromAFile) {
  EXPECT_FALSE(CanReadFileDescriptors());
  const fs::path Descriptor = Folder / "d.bin";
  // The explicit length is needed because the second byte is zero.
  std::ofstream(Descriptor, std::ios::binary) << std::string("\1\0\4\x80", 4);
  MetadataChoice Choice;
  std::string Error;
  ASSERT_TRUE(LoadDescriptorFile(Descriptor.string(), u"", Choice, Error)) << Error;
  EXPECT_TRUE(Choice.Security);
  EXPECT_TRUE(Choice.UseFixedDescriptor);
  EXPECT_EQ(Choice.FixedDescriptor, (std::vector<uint8_t>{1, 0, 4, 0x80}));
  EXPECT_FALSE(LoadDescriptorFile((Folder / "missing").string(), u"", Choice, Error));
}

} // namespace
