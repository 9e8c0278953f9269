// The Windows side of the conversions: the system's code pages, checked against the system.
#include "fs/charset.h"
#include "fs/path.h"
#include "fs/win32/windows_api.h"
#include "support/scoped_lead_bytes.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

class Win32CharsetTest : public ::testing::Test {
  ScopedLeadBytes Table;
};

TEST_F(Win32CharsetTest, LeadBytesFollowTheAnsiCodePage) {
  CPINFO Info;
  ASSERT_TRUE(GetCPInfo(CP_ACP, &Info));
  EXPECT_EQ(LeadByteTable.DbcsMode, Info.MaxCharSize > 1);
  for (int C = 0; C < 256; C++)
    ASSERT_EQ(LeadByteTable.IsLead[C], IsDBCSLeadByte(BYTE(C)) != 0) << C;
}

// Runs with a double-byte code page only: LC_ALL=ja_JP.UTF-8 gives 932 under Wine. The test
// rule that runs it so sets VEXLOR_EXPECT_ACP=932, and then a skip would be a failure.
TEST_F(Win32CharsetTest, ShiftJisTrailBytesAreNoSeparators) {
  const char* Expected = std::getenv("VEXLOR_EXPECT_ACP");
  if (Expected != nullptr) ASSERT_EQ(GetACP(), UINT(std::atoi(Expected)));
  if (GetACP() != 932) GTEST_SKIP() << "ANSI code page " << GetACP() << ", not 932";
  EXPECT_TRUE(LeadByteTable.DbcsMode);
  EXPECT_TRUE(LeadByteTable.IsLead[0x95]);
  EXPECT_FALSE(LeadByteTable.IsLead['\\']);
  WideChar Wide[16];
  ASSERT_TRUE(ToWide("\x95\x5C\\a", Wide, 16)); // 表 and a separator
  EXPECT_EQ(std::u16string(Wide), u"\u8868\\a");
  char Narrow[16];
  ASSERT_TRUE(ToNarrow(u"dir\\\u8868", Narrow, sizeof Narrow));
  EXPECT_STREQ(Narrow, "dir\\\x95\x5C");
  EXPECT_STREQ(NamePart(Narrow), "\x95\x5C");
  EXPECT_EQ(FindCharDbcs("\x95\x5C", '\\'), nullptr);
  // A look-alike with no Shift JIS form is refused a best-fit byte too.
  ASSERT_TRUE(ToNarrow(u"\u2215", Narrow, sizeof Narrow));
  EXPECT_EQ(std::strchr(Narrow, '/'), nullptr);
}

// Best-fit mapping would turn look-alikes into separators or quotes; ToNarrow never does.
TEST_F(Win32CharsetTest, NoBestFitMapping) {
  const wchar_t* LookAlikes[] = {L"\uFF3C", L"\uFF0F", L"\uFF02", L"\u2215", L"\u02BA"};
  int BestFitHits = 0;
  for (const wchar_t* Text : LookAlikes) {
    char WithBestFit[8] = {};
    WideCharToMultiByte(CP_ACP, 0, Text, -1, WithBestFit, sizeof WithBestFit, nullptr, nullptr);
    BestFitHits += std::strpbrk(WithBestFit, "\\/\"") != nullptr;
    char Ours[8];
    ASSERT_TRUE(ToNarrow(reinterpret_cast<const WideChar*>(Text), Ours, sizeof Ours));
    EXPECT_EQ(std::strpbrk(Ours, "\\/\""), nullptr) << int(Text[0]);
  }
  // Shows that the flag is what makes the difference on this system.
  RecordProperty("BestFitHits", BestFitHits);
  if (GetACP() == 1252) EXPECT_GT(BestFitHits, 0);
}

TEST_F(Win32CharsetTest, DefaultCharacterForTheUnconvertible) {
  if (GetACP() != 1252) GTEST_SKIP() << "expects code page 1252";
  char Narrow[16];
  ASSERT_TRUE(ToNarrow(u"a\u0416b\u00E9", Narrow, sizeof Narrow)); // Ж has no 1252 form
  EXPECT_STREQ(Narrow, "a?b\xE9");
  EXPECT_EQ(CompareNoCase("\xC4"
                          "BC",
                          "\xE4"
                          "bc"),
            0); // Ä and ä
  EXPECT_EQ(UpperAnsiChar(0xE9), 0xC9);
}

TEST_F(Win32CharsetTest, OemConversions) {
  const UINT Oem = GetOEMCP();
  if (Oem != 437 && Oem != 850) GTEST_SKIP() << "OEM code page " << Oem;
  char Out[16];
  OemToAnsi("caf\x82", Out, sizeof Out);
  EXPECT_STREQ(Out, "caf\xE9");
  char InPlace[16] = "caf\x82";
  OemToAnsi(InPlace, InPlace, sizeof InPlace);
  EXPECT_STREQ(InPlace, "caf\xE9");
  AnsiToOem(InPlace, InPlace, sizeof InPlace);
  EXPECT_STREQ(InPlace, "caf\x82");
  EXPECT_EQ(UpperOemChar(0x82), 0x90);
  EXPECT_STREQ(OemToAnsiStatic("\x82t\x82"), "\xE9t\xE9");
}

} // namespace
