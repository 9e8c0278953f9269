/*
 * Checks the built-in English texts: which IDs exist, how some of them read, and how they are
 * copied into a buffer. An absent ID gives a null pointer from the lookup but an empty string from
 * the copy.
 */
#include "ui/string_table.h"

#include <cstring>
#include <gtest/gtest.h>
#include <set>

namespace {

TEST(StringTable, HoldsExactlyTheCatalogue) {
  // The expected set holds 39 IDs: 33 from the first range, which lacks 122, and 6 from the
  // second.
  std::set<MessageId> Expected;
  for (MessageId Id = 100; Id <= 133; Id++)
    if (Id != 122) Expected.insert(Id);
  for (MessageId Id = 150; Id <= 155; Id++)
    Expected.insert(Id);
  std::set<MessageId> Found;
  for (const TableString& S : TableStrings()) {
    EXPECT_TRUE(Found.insert(S.Id).second) << "duplicate " << S.Id;
    // With its terminator such a text fits into 256 bytes.
    EXPECT_LE(std::strlen(S.Text), 255u) << S.Id;
  }
  EXPECT_EQ(Found, Expected);
}

TEST(StringTable, TextsAsTheProgramShowsThem) {
  EXPECT_STREQ(FindTableString(MSG_FILE_HEADER_CORRUPT), "The file \"%s\" header is corrupt");
  EXPECT_STREQ(FindTableString(MSG_ERRORS_ENCOUNTERED),
               "Errors encountered while performing the operation\n"
               "Look at the information window for more details");
  EXPECT_STREQ(FindTableString(MSG_DEFAULT_INFO_6),
               "created automatically before extraction.</lI></ul>");
  EXPECT_EQ(FindTableString(MSG_SEEK_ERROR), nullptr);
  EXPECT_EQ(FindTableString(122), nullptr);
}

TEST(StringTable, LoadCutsAndEmptiesAbsentTexts) {
  // The old content shows that an absent text really empties the buffer. Eight bytes hold seven
  // characters and the terminator, hence "The arc".
  char Buffer[8] = "junk";
  LoadTableString(MSG_NOTHING_EXTRACTED, Buffer, sizeof Buffer);
  EXPECT_STREQ(Buffer, "");
  LoadTableString(MSG_NOT_ARCHIVE, Buffer, sizeof Buffer);
  EXPECT_STREQ(Buffer, "The arc");
}

} // namespace
