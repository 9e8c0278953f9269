/*
 * Checks the text helpers behind the console prompts without needing a terminal: each test feeds
 * literal cases to a function and compares the text, key or offset that comes back. The answer
 * keys depend on the message table, which is shared state, so the tests that use them reset it
 * before the cases or after loading their own block. Number and date texts take their separator or
 * locale as an argument, which keeps the expected strings independent of the environment.
 */
#include "base/globals.h"
#include "support/temp_folder.h"
#include "ui/console/button_choice.h"
#include "ui/console/license_pager.h"
#include "ui/console/replace_prompt.h"
#include "ui/console/size_date_text.h"
#include "ui/message_table.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>

namespace {

TEST(ButtonLabel, TheAcceleratorIsBracketedAndIsTheKey) {
  struct Case {
    const char* Text;
    const char* Label;
    const char* Key;
  };
  for (const Case& C : {
           Case{"&Yes", "[Y]es", "y"},
           Case{"Yes to &All", "Yes to [A]ll", "a"},
           Case{"No to A&ll", "No to A[l]l", "l"},
           Case{"Accept", "[A]ccept", "a"},               // no mark: the first character
           Case{"Fish && &Chips", "Fish & [C]hips", "c"}, // "&&" is a plain "&"
           Case{"&\xC3\x9C"
                "bernehmen",
                "[\xC3\x9C]bernehmen", "\xC3\x9C"}, // a UTF-8 key
           Case{"A&b&c", "A[b]c", "b"},             // only the first mark counts
           Case{"", "", ""},
       }) {
    BoundedString<char, 256> Label;
    KeyText Key;
    // An ASCII key comes back in lower case, so "&Yes" gives "y", while the two bytes of the UTF-8
    // key come back unchanged.
    MakeButtonLabel(C.Text, Label, Key);
    EXPECT_STREQ(Label, C.Label) << C.Text;
    EXPECT_STREQ(Key, C.Key) << C.Text;
  }
}

TEST(ReplaceKeys, EachButtonHasItsKeyAndEnterIsYes) {
  // The keys come from the button texts in the message table, so a translation left loaded would
  // change which letters answer.
  ResetMessageTable();
  struct Case {
    const char* Key;
    // Zero when no button has the key, as for x, a blank or a non-ASCII letter.
    int Answer;
  };
  for (const Case& C : {
           Case{"y", REPLACE_ANSWER_YES},
           Case{"Y", REPLACE_ANSWER_YES},
           Case{"\n", REPLACE_ANSWER_YES},
           Case{"a", REPLACE_ANSWER_YES_TO_ALL},
           Case{"n", REPLACE_ANSWER_NO},
           Case{"l", REPLACE_ANSWER_NO_TO_ALL},
           Case{"L", REPLACE_ANSWER_NO_TO_ALL},
           Case{"r", REPLACE_ANSWER_RENAME},
           Case{"c", REPLACE_ANSWER_CANCEL},
           Case{"x", 0},
           Case{" ", 0},
           Case{"\xC3\xA4", 0},
       })
    EXPECT_EQ(ReplaceAnswerForKey(C.Key), C.Answer) << C.Key;
}

TEST(ReplaceKeys, TranslatedAcceleratorsAnswerAndEnglishOnesStillDo) {
  // "&Yes" becomes "&Ja", "No to A&ll" becomes "&Keine": j answers Yes, k No to All, and the
  // English keys y and l keep working where no translated key takes them.
  char YesKey[9];
  // Eight key characters and the terminating zero.
  char NoAllKey[9];
  MakeMessageKey("&Yes", "REPLACEFILEDLG", TEXT_DIALOG, YesKey);
  MakeMessageKey("No to A&ll", "REPLACEFILEDLG", TEXT_DIALOG, NoAllKey);
  TempFolder Folder;
  // The closing zero byte is appended as a counted string, because a "\0" literal would be taken
  // as empty and add nothing.
  Folder.WriteFile("setup", std::string("***messages***\r\n") + YesKey + "=\"&Ja\"\r\n" + NoAllKey +
                                "=\"&Keine\"\r\n" + std::string(1, '\0'));
  LoadMessageTable(Folder.Path("setup").c_str());
  EXPECT_EQ(ReplaceAnswerForKey("j"), REPLACE_ANSWER_YES);
  EXPECT_EQ(ReplaceAnswerForKey("y"), REPLACE_ANSWER_YES);
  EXPECT_EQ(ReplaceAnswerForKey("k"), REPLACE_ANSWER_NO_TO_ALL);
  EXPECT_EQ(ReplaceAnswerForKey("l"), REPLACE_ANSWER_NO_TO_ALL);
  // Failed EXPECT checks do not leave the test, so this still runs and later tests see the English
  // keys again.
  ResetMessageTable();
}

TEST(SizeText, DigitsAreGroupedByThreeWithTheSeparator) {
  struct Case {
    uint64_t Value;
    const char* Separator;
    const char* Text;
  };
  for (const Case& C : {
           Case{0, ",", "0"},
           Case{999, ",", "999"},
           Case{1000, ",", "1,000"},
           Case{1234567, ",", "1,234,567"},
           Case{1234567, ".", "1.234.567"},
           Case{1234567, "", "1234567"}, // the "C" locale has none
           Case{1234567, "\xE2\x80\xAF",
                "1\xE2\x80\xAF"
                "234\xE2\x80\xAF"
                "567"},
           Case{4294967295u, ",", "4,294,967,295"}, // no sign from 32 bits
           Case{UINT64_MAX, ",", "18,446,744,073,709,551,615"},
       }) {
    FactText Text;
    // Groups are counted from the right, so the first may be short: 1234567 splits into 1, 234 and
    // 567. UINT64_MAX is the longest case, with 20 digits and 6 separators.
    FormatGroupedNumber(C.Value, C.Separator, Text);
    EXPECT_STREQ(Text, C.Text) << C.Value;
  }
  FactText Size;
  FormatSizeText(1234567, ",", "bytes", Size);
  EXPECT_STREQ(Size, "1,234,567 bytes");
}

TEST(DateText, ArchivedTimesAreShownAsStoredAndBadOnesNotAtAll) {
  // Zero is both the failure result of newlocale and the value that means "no locale object" to
  // FormatModifiedText, so the assertion keeps this test from running on the other path.
  const locale_t C = newlocale(LC_ALL_MASK, "C", locale_t(0));
  ASSERT_NE(C, locale_t(0));
  struct Case {
    uint32_t DosTime;
    const char* Text; // null: no calendar time
  };
  // date: (year - 1980) << 9 | month << 5 | day; time: hour << 11 | minute << 5 | seconds / 2
  constexpr auto Dos = [](uint32_t Y, uint32_t Mo, uint32_t D, uint32_t H, uint32_t Mi) {
    // The low 3 stands for 6 seconds, which must not show up in the text, as that ends with the
    // minutes.
    return ((Y - 1980) << 25) | (Mo << 21) | (D << 16) | (H << 11) | (Mi << 5) | 3;
  };
  for (const Case& Item : {
           Case{Dos(2020, 1, 2, 3, 4), "modified on 01/02/20 03:04"},
           Case{Dos(1980, 12, 31, 23, 59), "modified on 12/31/80 23:59"},
           Case{Dos(2020, 0, 2, 3, 4), nullptr},  // month 0
           Case{Dos(2020, 13, 2, 3, 4), nullptr}, // month 13
           Case{Dos(2021, 2, 30, 3, 4), nullptr}, // February 30
           Case{Dos(2020, 1, 2, 24, 0), nullptr}, // hour 24
           Case{Dos(2020, 1, 2, 3, 60), nullptr}, // minute 60
           Case{0, nullptr},
       }) {
    TimeValue Time;
    // February 30 fits its bit fields, so only a check against the calendar can refuse it.
    const bool Valid = ArchivedTime(Item.DosTime, Time);
    EXPECT_EQ(Valid, Item.Text != nullptr) << std::hex << Item.DosTime;
    if (!Valid || Item.Text == nullptr) continue;
    FactText Text;
    FormatModifiedText(Time, "modified on", C, Text);
    EXPECT_STREQ(Text, Item.Text);
  }
  BoundedString<char, 8> Separator;
  ThousandsSeparator(C, Separator);
  EXPECT_STREQ(Separator, "");
  freelocale(C);
}

TEST(DateText, WithoutALocaleObjectTheCFormatsServe) {
  TimeValue Time;
  // The year field counts from 1980, so 40 is 2020; the whole value is January 2, 2020, 03:04.
  ASSERT_TRUE(ArchivedTime((40u << 25) | (1u << 21) | (2u << 16) | (3u << 11) | (4u << 5), Time));
  FactText Text;
  FormatModifiedText(Time, "modified on", locale_t(0), Text);
  EXPECT_STREQ(Text, "modified on 01/02/20 03:04");
}

TEST(LicensePages, APageEndsAfterItsLines) {
  // The lines end just past their newlines, at offsets 4, 8, 14 and 19.
  const char* Text = "one\ntwo\nthree\nfour\n";
  struct Case {
    size_t Start, Lines, End;
  };
  // Two lines from offset 4 reach 14, and asking for more lines than are left stops at 19. Zero
  // lines still count as one, so a page that starts before the end always moves forward.
  for (const Case& C : {Case{0, 1, 4}, Case{0, 2, 8}, Case{4, 2, 14}, Case{0, 10, 19},
                        Case{14, 10, 19}, Case{19, 3, 19}, Case{0, 0, 4}})
    EXPECT_EQ(PageEnd(Text, C.Start, C.Lines), C.End) << C.Start << " " << C.Lines;
  EXPECT_EQ(PageEnd("no break at the end", 0, 2), 19u);
}

} // namespace
