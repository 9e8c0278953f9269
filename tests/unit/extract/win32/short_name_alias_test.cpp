#include "base/globals.h"
#include "extract/output_file.h"
#include "fs/charset.h"
#include "fs/file.h"
#include "fs/file_attributes.h"
#include "fs/finder.h"
#include "unit/extract/test_support.h"

#include <gtest/gtest.h>
#include <string>

// The wanted name exists only as the short alias of a file with another long name: that file
// is moved to a temporary name and back, keeping its long name and data, so that it gets a new
// alias; the output then takes the name without any question.
TEST(ShortNameAlias, WantedNameIsFreedFromAnotherFilesAlias) {
  ResetGlobals();
  InitLeadBytes();
  test_support::ScratchFolder Scratch;
  test_support::RecordingSink Sink;
  test_support::WriteWhole("Program files list.txt", "the other file");
  FoundFile Found;
  ASSERT_TRUE(LookupFile("Program files list.txt", nullptr, Found));
  if (Found.AltName.Empty() || !PathExists(Found.AltName, nullptr))
    GTEST_SKIP() << "this file system gives no short names";
  const std::string Alias = Found.AltName.Data();

  EXPECT_FALSE(FreeShortNameAlias("Program files list.txt", nullptr)); // not an alias
  EXPECT_TRUE(FreeShortNameAlias(Alias.c_str(), nullptr));
  EXPECT_EQ(test_support::ReadWhole("Program files list.txt"), "the other file");
  EXPECT_FALSE(PathExists("rtmp0", nullptr));
  FoundFile After;
  ASSERT_TRUE(LookupFile("Program files list.txt", nullptr, After));
  if (Alias == After.AltName.Data())
    GTEST_SKIP() << "this file system derives aliases from the long name (Wine)";

  PathBuffer Path(Alias.c_str());
  FileObject Out;
  ASSERT_TRUE(CreateOutputFile(&Out, Path, 0, 3, nullptr, nullptr));
  Out.Write("new", 3);
  Out.Close();
  EXPECT_EQ(test_support::ReadWhole(Alias), "new");
  EXPECT_EQ(test_support::ReadWhole("Program files list.txt"), "the other file");
}
