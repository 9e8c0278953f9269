/*
 * Checks the functions that create, inspect, change, remove and rename folders and files, and the
 * one that builds full paths. Names go in as a narrow and a wide form, with null for the one not
 * given. Results are mostly confirmed by a second route: a created folder by its attributes, a
 * renamed file by its content, a folder time by LookupFile.
 */
#include "fs/charset.h"
#include "fs/file_attributes.h"
#include "fs/finder.h"
#include "fs/folders.h"
#include "support/recording_sink.h"
#include "support/scoped_lead_bytes.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Built anew for each test, with its own temporary folder, so tests can reuse names such as "a".
class FoldersTest : public ::testing::Test {
protected:
  ScopedLeadBytes Table;
  RecordingSink Sink;
  TempFolder Temp;
};

TEST_F(FoldersTest, CreateFolderResults) {
  EXPECT_EQ(CreateFolder(Temp.Path("a").c_str(), nullptr, 0), FOLDER_CREATED);
  EXPECT_TRUE(IsFolderAttr(ReadAttributes(Temp.Path("a").c_str(), nullptr)));
  // A folder that already exists counts as a failure, so a caller who only needs it to be there
  // must check that separately.
  EXPECT_EQ(CreateFolder(Temp.Path("a").c_str(), nullptr, 0), FOLDER_FAILED);
  // A missing parent has a result of its own: CreateFolder makes the last step only, and
  // CreateFolderPath is the one that makes the steps before it.
  EXPECT_EQ(CreateFolder(Temp.Path("x\\y").c_str(), nullptr, 0), FOLDER_PARENT_MISSING);
  const std::string Wide = Temp.Path("w");
  EXPECT_EQ(CreateFolder(nullptr, std::u16string(Wide.begin(), Wide.end()).c_str(), 0),
            FOLDER_CREATED);
  EXPECT_TRUE(PathExists(Wide.c_str(), nullptr));
  EXPECT_EQ(CreateFolder(Temp.Path(std::string(1100, 'f')).c_str(), nullptr, 0), FOLDER_FAILED);
}

TEST_F(FoldersTest, CreateFolderPath) {
  // The last argument says whether the path ends in a file name. With true the final part is left
  // out, so a and a\b are made but no c.txt; with false the final part becomes a folder too.
  CreateFolderPath(Temp.Path("a\\b\\c.txt").c_str(), nullptr, true);
  EXPECT_TRUE(IsFolderAttr(ReadAttributes(Temp.Path("a\\b").c_str(), nullptr)));
  EXPECT_FALSE(Temp.Exists("a\\b\\c.txt"));
  CreateFolderPath(Temp.Path("p\\q").c_str(), nullptr, false);
  EXPECT_TRUE(IsFolderAttr(ReadAttributes(Temp.Path("p\\q").c_str(), nullptr)));
  CreateFolderPath(Temp.Path("t\\").c_str(), nullptr, false);
  EXPECT_TRUE(IsFolderAttr(ReadAttributes(Temp.Path("t").c_str(), nullptr)));
  // Wide mode works on the wide path alone.
  const std::string Wide = Temp.Path("u\\v\\w.txt");
  CreateFolderPath(nullptr, std::u16string(Wide.begin(), Wide.end()).c_str(), true);
  EXPECT_TRUE(IsFolderAttr(ReadAttributes(Temp.Path("u\\v").c_str(), nullptr)));
  // A forward slash is not a step of the path here.
  CreateFolderPath((Temp.Path("") + "\\s/t\\file").c_str(), nullptr, true);
  // The step here is "s/t" as a whole, so s is not made on its own before it.
  EXPECT_FALSE(Temp.Exists("s"));
}

TEST_F(FoldersTest, CreateFolderPathStaysInItsBuffers) {
  std::string Long = Temp.Path("");
  while (Long.size() < 1500)
    Long += "\\abcdefghij";
  CreateFolderPath(Long.c_str(), nullptr, false);
  std::u16string LongW(Long.begin(), Long.end());
  CreateFolderPath(Long.c_str(), LongW.c_str(), true);
  // A path too long as a whole still gets its leading steps, of which the first two are checked.
  EXPECT_TRUE(Temp.Exists("abcdefghij\\abcdefghij"));
}

TEST_F(FoldersTest, AttributesExistenceAndRemoval) {
  const std::string Name = Temp.Path("f.txt");
  EXPECT_EQ(ReadAttributes(Name.c_str(), nullptr), INVALID_ATTRIBUTES);
  // A failed read must not pass for a folder, so that a result of ReadAttributes can go straight
  // into IsFolderAttr.
  EXPECT_FALSE(IsFolderAttr(INVALID_ATTRIBUTES));
  EXPECT_FALSE(PathExists(Name.c_str(), nullptr));
  Temp.WriteFile("f.txt", "x");
  EXPECT_TRUE(PathExists(Name.c_str(), nullptr));
  EXPECT_FALSE(IsFolderAttr(ReadAttributes(Name.c_str(), nullptr)));
  ASSERT_TRUE(WriteAttributes(Name.c_str(), nullptr, ATTRIBUTE_READONLY));
  EXPECT_NE(ReadAttributes(Name.c_str(), nullptr) & ATTRIBUTE_READONLY, 0u);
  // Windows does not delete read-only files, so this also clears the way for the RemoveFile below.
  ASSERT_TRUE(ClearAttributes(Name.c_str(), nullptr));
  EXPECT_EQ(ReadAttributes(Name.c_str(), nullptr) & ATTRIBUTE_READONLY, 0u);
  EXPECT_FALSE(RemoveFile(Temp.Path("").c_str(), nullptr)); // not a folder
  EXPECT_TRUE(RemoveFile(Name.c_str(), nullptr));
  EXPECT_FALSE(RemoveFile(Name.c_str(), nullptr));
  EXPECT_FALSE(WriteAttributes(Name.c_str(), nullptr, 0));
}

TEST_F(FoldersTest, RenameNeverReplaces) {
  Temp.WriteFile("a", "A");
  Temp.WriteFile("b", "B");
  // The refusal must leave both files alone: b keeps its content, and a has to be there still for
  // the next rename.
  EXPECT_FALSE(RenameFile(Temp.Path("a").c_str(), nullptr, Temp.Path("b").c_str(), nullptr));
  EXPECT_EQ(Temp.ReadFile("b"), "B");
  const std::string To = Temp.Path("c");
  // The forms can be mixed: a narrow source with a wide target.
  EXPECT_TRUE(RenameFile(Temp.Path("a").c_str(), nullptr, nullptr,
                         std::u16string(To.begin(), To.end()).c_str()));
  EXPECT_EQ(Temp.ReadFile("c"), "A");
  EXPECT_FALSE(Temp.Exists("a"));
}

TEST_F(FoldersTest, SetFolderTimes) {
  ASSERT_EQ(CreateFolder(Temp.Path("dated").c_str(), nullptr, 0), FOLDER_CREATED);
  TimeValue Modified;
  Modified.Year = 2005, Modified.Month = 3, Modified.Day = 4, Modified.Hour = 5;
  SetFolderTimes(Temp.Path("dated").c_str(), &Modified, nullptr, nullptr);
  FoundFile Found;
  ASSERT_TRUE(LookupFile(Temp.Path("dated").c_str(), nullptr, Found));
  EXPECT_TRUE(Found.IsFolder);
  EXPECT_TRUE(Found.WriteTime.Equals(Modified)) << Found.WriteTime.Year;
}

TEST_F(FoldersTest, GetFullPath) {
  char Out[PATH_CAPACITY];
  // "." is dropped and "b\.." cancels out, which leaves a\c.txt. Neither a nor b exists in this
  // folder, so the path need not be on disk.
  GetFullPath(Temp.Path("a\\.\\b\\..\\c.txt").c_str(), Out);
  EXPECT_EQ(std::string(Out), Temp.Path("a\\c.txt"));
  GetFullPath(Temp.Path("dir\\").c_str(), Out);
  EXPECT_EQ(std::string(Out), Temp.Path("dir\\"));
  // In place.
  std::string InPlace = Temp.Path("x\\..\\y");
  // The result is written over the input, so the string must own PATH_CAPACITY characters first.
  // The added ones are zeros, which leaves the name's end where it was.
  InPlace.resize(PATH_CAPACITY);
  GetFullPath(InPlace.data(), InPlace.data());
  EXPECT_STREQ(InPlace.c_str(), Temp.Path("y").c_str());
  // A full path that does not fit gives the name back.
  const std::string Long = Temp.Path(std::string(1100, 'l'));
  GetFullPath(Long.c_str(), Out);
  // The name comes back cut to PATH_CAPACITY - 1 characters plus the terminator, unlike ToNarrow
  // and ToWide, which leave an empty string when the result does not fit.
  EXPECT_EQ(std::string(Out), Long.substr(0, PATH_CAPACITY - 1));
}

} // namespace
