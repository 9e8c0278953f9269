/*
 * Checks how names are matched against masks and how the list that stores both works.
 * MatchWildcard compares a single name, MatchPath adds the rules for folders, and SelectByMasks
 * runs a path through lists of masks, exclusions and inclusions. A NameList is filled first and
 * then read in order from a position that Rewind sets back, with an optional wide twin for each
 * narrow string. The name tables depend on ignoring case and on the scoped lead-byte table of the
 * fixture.
 */
#include "fs/name_list.h"
#include "fs/wildcard.h"
#include "support/recording_sink.h"
#include "support/scoped_lead_bytes.h"

#include <gtest/gtest.h>
#include <string>

namespace {

class WildcardTest : public ::testing::Test {
  ScopedLeadBytes Table;
};

TEST_F(WildcardTest, MatchWildcard) {
  // The mask must cover the whole name, so a*z rejects abcza. A dot at the end of a mask also
  // matches a name without one: *. takes names that have no extension, and abc.* and *.* do not
  // insist on a dot. A ? needs exactly one character, while * accepts none.
  struct Case {
    const char* Mask;
    const char* Name;
    bool Match;
  } Cases[] = {
      {"*.txt", "a.txt", true},
      {"*.txt", "a.b.txt", true},
      {"*.txt", "a.txt.bak", false},
      {"*.TXT", "a.txt", true},
      {"*.", "abc", true},
      {"*.", "abc.", true},
      {"*.", "a.b", false},
      {"abc.*", "abc", true},
      {"abc.*", "abc.def", true},
      {"?", "", false},
      {"*", "", true},
      {"?", "x", true},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"*.*", "noext", true},
      {"a*z", "abcz", true},
      {"a*z", "abcza", false},
      {"abc.", "abc", true},
      {"*.t?t", "x.txt", true},
      {"*.t?t", "x.tt", false},
      {"a*b*c", "aXbYc", true},
      {"", "", true},
      {"", "a", false},
      {"abc", "ABC", true},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(MatchWildcard(C.Mask, C.Name), C.Match) << C.Mask << " vs " << C.Name;
}

TEST_F(WildcardTest, MatchPath) {
  // A mask without wildcards also takes everything below the folder it names, but only at a
  // separator: dir does not take dirt\x. With wildcards in the last part, the folder must match as
  // a prefix and the last part is held against the name, so dir\*.txt reaches dir\sub\a.txt. Names
  // that start with __vok_ are hidden from wildcards and need a mask that spells them out.
  struct Case {
    const char* Mask;
    const char* Name;
    bool Match;
  } Cases[] = {
      {"dir", "dir", true},
      {"dir", "dir\\file.txt", true},
      {"dir", "dir\\sub\\x", true},
      {"dir", "dir/sub", true},
      {"dir", "dirt\\x", false},
      {"DIR", "dir\\x", true},
      {"dir\\*.txt", "dir\\a.txt", true},
      {"dir\\*.txt", "dir\\sub\\a.txt", true},
      {"dir\\*.txt", "other\\a.txt", false},
      {"d?r\\*.txt", "dir\\a.txt", true},
      {"*", "abc", true},
      {"*", "dir\\file", true},
      {"*", "__vok_x", false},
      {"*", "dir\\__VOK_hidden", false},
      {"*", "dir\\x__vok_", true},
      {"__vok_x", "__vok_x", true}, // a mask that names the entry itself
      {"dir\\file.txt", "dir\\file.txt", true},
      {"dir\\file.txt", "other\\file.txt", false},
      {"dir\\", "dir\\x", true},
      {"a\\b", "a", false},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(MatchPath(C.Mask, C.Name), C.Match) << C.Mask << " vs " << C.Name;
}

TEST_F(WildcardTest, NameListHandsOutTwinsWithTheirStrings) {
  RecordingSink Sink;
  NameList List;
  // The returned values are offsets into the narrow text, terminators included: one takes 4 bytes,
  // two 4, three 6 and four 5, which gives 0, 4, 8, 14 and 19. Wide twins do not move them, and an
  // empty wide string counts as no twin.
  EXPECT_EQ(List.AddString("one", nullptr), 0u);
  EXPECT_EQ(List.AddString("two", u"TWO"), 4u);
  EXPECT_EQ(List.AddString("three", u""), 8u);
  EXPECT_EQ(List.AddNarrow("four"), 14u);
  EXPECT_EQ(List.AddString("five", u"FIVE"), 19u);
  EXPECT_EQ(List.ItemCount(), 5u);
  const char* Expected[] = {"one", "two", "three", "four", "five"};
  const char16_t* ExpectedWide[] = {nullptr, u"TWO", nullptr, nullptr, u"FIVE"};
  // The second pass shows that Rewind resets the narrow and the wide position together; otherwise
  // the twins would shift to other names.
  for (int Pass = 0; Pass < 2; Pass++) {
    List.Rewind();
    for (int I = 0; I < 5; I++) {
      const char* Narrow;
      const WideChar* Wide;
      ASSERT_TRUE(List.GetString(Narrow, Wide));
      EXPECT_STREQ(Narrow, Expected[I]);
      if (ExpectedWide[I] == nullptr)
        EXPECT_EQ(Wide, nullptr) << I;
      else
        EXPECT_EQ(std::u16string(Wide), ExpectedWide[I]);
    }
    const char* Narrow;
    const WideChar* Wide;
    EXPECT_FALSE(List.GetString(Narrow, Wide));
    EXPECT_EQ(Narrow, nullptr);
  }
  List.Rewind();
  char Buffer[4];
  WideChar WideBuffer[4];
  ASSERT_TRUE(List.CopyNext(Buffer, WideBuffer, sizeof Buffer));
  EXPECT_STREQ(Buffer, "one");
  // A name without a twin empties the wide buffer, so no text from an earlier call is left in it.
  EXPECT_EQ(WideBuffer[0], 0);
  ASSERT_TRUE(List.CopyNext(Buffer, WideBuffer, sizeof Buffer));
  EXPECT_EQ(std::u16string(WideBuffer), u"TWO");
  ASSERT_TRUE(List.CopyNext(Buffer, nullptr, sizeof Buffer));
  EXPECT_STREQ(Buffer, "thr"); // cut to the buffer
  // Two names are still unread, so this fails for want of a narrow buffer and not because the list
  // has ended.
  EXPECT_FALSE(List.CopyNext(nullptr, nullptr, sizeof Buffer));
  List.ClearList();
  EXPECT_EQ(List.ItemCount(), 0u);
  EXPECT_EQ(List.GetNextNarrow(), nullptr);
}

TEST_F(WildcardTest, NameListGrowsPastItsCapacity) {
  RecordingSink Sink;
  NameList List;
  // Each string is a temporary that is gone after the call, so the list has to keep its own copy.
  // Every third name gets a twin, which shows whether the pairs survive while 8890 bytes of narrow
  // text are added.
  for (int I = 0; I < 2000; I++)
    List.AddString(std::to_string(I).c_str(), I % 3 == 0 ? u"w" : nullptr);
  List.Rewind();
  for (int I = 0; I < 2000; I++) {
    const char* Narrow;
    const WideChar* Wide;
    ASSERT_TRUE(List.GetString(Narrow, Wide));
    ASSERT_EQ(Narrow, std::to_string(I));
    ASSERT_EQ(Wide != nullptr, I % 3 == 0);
  }
}

TEST_F(WildcardTest, SelectByMasks) {
  RecordingSink Sink;
  NameList Masks;
  NameList Exclude;
  NameList Include;
  Masks.AddNarrow("docs\\*.txt");
  Masks.AddNarrow("*");
  // Starts as true so that the false checked below must come from the call.
  bool Exact = true;
  // The result is the number of the first mask that matches, counted from 1, and 0 means none.
  // Both masks fit this name and the first one wins.
  EXPECT_EQ(SelectByMasks(Masks, Exclude, Include, "docs\\a.txt", nullptr, &Exact), 1u);
  EXPECT_FALSE(Exact);
  EXPECT_EQ(SelectByMasks(Masks, Exclude, Include, "bin\\a.exe", nullptr, nullptr), 2u);
  EXPECT_EQ(SelectByMasks(Masks, Exclude, Include, "bin\\__vok_x", nullptr, nullptr), 0u);

  NameList Single;
  Single.AddNarrow("bin\\a.exe");
  EXPECT_EQ(SelectByMasks(Single, Exclude, Include, "BIN\\A.EXE", nullptr, &Exact), 1u);
  EXPECT_TRUE(Exact);

  const std::string Long(1024, 'n');
  // The mask * would match, but a name of 1024 characters is refused; 1023 is the longest
  // accepted. The wide name is measured separately, so a short narrow name does not help it.
  EXPECT_EQ(SelectByMasks(Masks, Exclude, Include, Long.c_str(), nullptr, nullptr), 0u);
  const std::u16string LongW(1024, u'n');
  EXPECT_EQ(SelectByMasks(Masks, Exclude, Include, "short", LongW.c_str(), nullptr), 0u);
  const std::string Longest(1023, 'n');
  EXPECT_EQ(SelectByMasks(Masks, Exclude, Include, Longest.c_str(), nullptr, nullptr), 2u);

  // Exclusions and inclusions compare the safe relative parts.
  Exclude.AddNarrow("C:\\bin");
  // C:\bin is reduced to bin and ..\bin\a.exe to bin\a.exe, which lies below it.
  EXPECT_EQ(SelectByMasks(Masks, Exclude, Include, "..\\bin\\a.exe", nullptr, nullptr), 0u);
  EXPECT_EQ(SelectByMasks(Masks, Exclude, Include, "lib\\a.dll", nullptr, nullptr), 2u);
  Include.AddNarrow("docs");
  // An empty inclusion list lets everything through. Once it has an entry, a name must match it as
  // well as a mask, so * alone no longer selects this file.
  EXPECT_EQ(SelectByMasks(Masks, Exclude, Include, "lib\\a.dll", nullptr, nullptr), 0u);
  EXPECT_EQ(SelectByMasks(Masks, Exclude, Include, "docs\\a.txt", nullptr, nullptr), 1u);
}

} // namespace
