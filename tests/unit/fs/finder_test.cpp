/*
 * Checks the two ways to find files in a small temporary tree: FileFinder takes a mask through
 * SetPattern and hands out one match for each NextMatch, while LookupFile fills the same FoundFile
 * record for one exact name. The expected sets list what SetUp creates, so a change there has to
 * be carried into them. Names are gathered in a set, so the order of enumeration plays no part.
 */
#include "fs/charset.h"
#include "fs/file.h"
#include "fs/file_attributes.h"
#include "fs/finder.h"
#include "fs/folders.h"
#include "fs/path.h"
#include "support/recording_sink.h"
#include "support/scoped_lead_bytes.h"
#include "support/temp_folder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

class FinderTest : public ::testing::Test {
protected:
  // The members declared at the end of the class are constructed before SetUp runs, so Temp is
  // ready here. If the ASSERT fails, the test body is not run.
  void SetUp() override {
    Temp.WriteFile("a.txt", "12345");
    Temp.WriteFile("b.TXT", "");
    Temp.WriteFile("c.dat", "c");
    ASSERT_EQ(CreateFolder(Temp.Path("sub").c_str(), nullptr, 0), FOLDER_CREATED);
  }

  // Returns the bare names and checks on the way that each full name is the temporary folder plus
  // that name. A mask with matches inside a subfolder would fail that check, so use masks for the
  // top level here.
  std::set<std::string> Enumerate(const std::string& Mask) {
    std::set<std::string> Names;
    FileFinder Finder;
    Finder.SetPattern(Temp.Path(Mask).c_str());
    FoundFile Found;
    while (Finder.NextMatch(Found)) {
      Names.insert(NamePart(Found.FullName));
      EXPECT_EQ(std::string(Found.FullName), Temp.Path(NamePart(Found.FullName)));
    }
    EXPECT_FALSE(Finder.NextMatch(Found)); // an ended enumeration stays ended
    return Names;
  }

  ScopedLeadBytes Table;
  RecordingSink Sink;
  TempFolder Temp;
};

TEST_F(FinderTest, EnumeratesWithoutDots) {
  EXPECT_EQ(Enumerate("*"), (std::set<std::string>{"a.txt", "b.TXT", "c.dat", "sub"}));
  // Masks ignore case, so b.TXT belongs to the result.
  EXPECT_EQ(Enumerate("*.txt"), (std::set<std::string>{"a.txt", "b.TXT"}));
  EXPECT_EQ(Enumerate("?.dat"), (std::set<std::string>{"c.dat"}));
  EXPECT_TRUE(Enumerate("*.none").empty());
  EXPECT_TRUE(Enumerate("missing\\*").empty());
  FileFinder Unset;
  FoundFile Found;
  EXPECT_FALSE(Unset.NextMatch(Found));
}

TEST_F(FinderTest, LookupFile) {
  FoundFile Found;
  ASSERT_TRUE(LookupFile(Temp.Path("a.txt").c_str(), nullptr, Found));
  EXPECT_EQ(Found.FileSize, 5u);
  EXPECT_FALSE(Found.IsFolder);
  EXPECT_TRUE(Found.FullNameW.Empty()); // plain ASCII: the narrow name serves alone
  EXPECT_TRUE(Found.WriteTime.HasValue());
  EXPECT_NE(Found.WriteFileTime, 0u);
  ASSERT_TRUE(LookupFile(Temp.Path("sub").c_str(), nullptr, Found));
  EXPECT_TRUE(Found.IsFolder);
  EXPECT_NE(Found.Attributes & ATTRIBUTE_DIRECTORY, 0u);
  // LookupFile takes names, not masks. Both of these would match a.txt as masks, yet they must
  // fail, or a caller could be handed a file it did not name.
  EXPECT_FALSE(LookupFile(Temp.Path("*.txt").c_str(), nullptr, Found));
  EXPECT_FALSE(LookupFile(Temp.Path("a.tx?").c_str(), nullptr, Found));
  EXPECT_FALSE(LookupFile(Temp.Path("zzz").c_str(), nullptr, Found));
  const std::string Wide = Temp.Path("c.dat");
  EXPECT_TRUE(LookupFile(nullptr, std::u16string(Wide.begin(), Wide.end()).c_str(), Found));
  EXPECT_STREQ(Found.FullName, Wide.c_str());
}

// A name with a character beyond 0x7F keeps both forms; the wide one is exact.
TEST_F(FinderTest, NonAsciiNamesKeepTheWideForm) {
  const std::u16string Folder = [&] {
    const std::string Narrow = Temp.Path("");
    return std::u16string(Narrow.begin(), Narrow.end());
  }();
  // Temp.Path("") ends without a backslash, so one is added by hand.
  const std::u16string Name = Folder + u"\\\u00E9t\u00E9.txt";
  {
    FileObject File;
    ASSERT_TRUE(File.Create(nullptr, Name.c_str()));
    File.Close(); // a created file destroyed while open would be removed
  }
  FoundFile Found;
  ASSERT_TRUE(LookupFile(nullptr, Name.c_str(), Found));
  EXPECT_EQ(std::u16string(Found.FullNameW), Name);
  // The narrow form need not be exact for such a name, so only its presence is checked.
  EXPECT_FALSE(Found.FullName.Empty());
  FileFinder Finder;
  Finder.SetPattern((Temp.Path("") + "\\*.txt").c_str());
  // The mask also matches a.txt and b.TXT from SetUp, so the loop has to run through every match
  // and remember whether the wide name came up.
  bool Seen = false;
  while (Finder.NextMatch(Found))
    Seen = Seen || std::u16string(Found.FullNameW) == Name;
  EXPECT_TRUE(Seen);
}

TEST_F(FinderTest, OverLongMasksFindNothing) {
  FoundFile Found;
  const std::string Long = Temp.Path(std::string(1100, 'x'));
  EXPECT_FALSE(LookupFile(Long.c_str(), nullptr, Found));
  FileFinder Finder;
  Finder.SetPattern((Long + "\\*").c_str());
  // The over-long mask shows up here as an enumeration that ends at once.
  EXPECT_FALSE(Finder.NextMatch(Found));
  EXPECT_EQ(FindRaw(INVALID_FILE_HANDLE, Long.c_str(), nullptr, Found), INVALID_FILE_HANDLE);
}

// A match whose folder and name together do not fit the 1024-unit buffers is skipped, never
// cut; the matches that fit are still found.
TEST_F(FinderTest, MatchesThatDoNotFitAreSkipped) {
  std::string Relative = "deep";
  // Each round adds 61 characters, so the path ends up 900 to 960 long if it starts below 900.
  // With "\short" that is at most 966 and fits; with the 200-character name it is at least 1101
  // and does not.
  while (Temp.Path(Relative).size() < 900)
    Relative += "\\" + std::string(60, 'd');
  std::error_code Error;
  std::filesystem::create_directories(Temp.Native(Relative), Error);
  const std::string LongName(200, 'n');
  Temp.WriteFile(Relative + "\\" + LongName, "long");
  Temp.WriteFile(Relative + "\\short", "s");
  // Without the long file on disk, "short" would be the only match anyway and the test would pass
  // without showing that anything was skipped.
  if (Error || !Temp.Exists(Relative + "\\" + LongName))
    GTEST_SKIP() << "the file system here holds no paths this long";
  const std::string Folder = Temp.Path(Relative);
  ASSERT_LT(Folder.size() + 1 + 5, PATH_CAPACITY);
  ASSERT_GT(Folder.size() + 1 + LongName.size(), PATH_CAPACITY);
  FileFinder Finder;
  Finder.SetPattern((Folder + "\\*").c_str());
  FoundFile Found;
  std::set<std::string> Names;
  while (Finder.NextMatch(Found))
    Names.insert(NamePart(Found.FullName));
  EXPECT_EQ(Names, std::set<std::string>{"short"});
  EXPECT_FALSE(LookupFile((Folder + "\\" + LongName).c_str(), nullptr, Found));
}

} // namespace
