#include "base/bounded_string.h"
#include "fs/charset.h"
#include "support/scoped_lead_bytes.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

class CharsetTest : public ::testing::Test {
  ScopedLeadBytes Table;
};

std::u16string Utf8ToWideString(const char* Source, size_t Capacity) {
  std::u16string Out(Capacity + 1, u'#');
  Utf8ToWide(Source, Out.data(), Capacity);
  return std::u16string(Out.c_str());
}

TEST_F(CharsetTest, Utf8ToWide) {
  struct Case {
    const char* Source;
    size_t Capacity;
    std::u16string Wide;
  } Cases[] = {
      {"abc", 16, u"abc"},
      {"\xF0\x9F\x98\x80", 16, u"\xD83D\xDE00"},
      {"\xF0\x9F\x98\x80", 2, u""}, // the pair needs two units
      {"\xF0\x9F\x98\x80", 3, u"\xD83D\xDE00"},
      {"ab\x80"
       "cd",
       16, u"ab"}, // a stray continuation byte stops
      {"a\xC3\xA9z", 16, u"a\u00E9z"},
      {"\xE2\x82\xAC", 16, u"\u20AC"},
      {"abcdef", 4, u"abc"},
      {"a\xE2\x82", 16, u"a"}, // cut sequence at the end
      {"\xC0\xAF", 16, u"/"},  // overlong forms decode as they are
      {"\xF8\x88\x80\x80", 16, u""},
      {"\xF4\x90\x80\x80", 16, u""}, // above U+10FFFF
  };
  for (const Case& C : Cases)
    EXPECT_EQ(Utf8ToWideString(C.Source, C.Capacity), C.Wide) << C.Source;
}

TEST_F(CharsetTest, WideBytesRoundTrip) {
  const WideChar Text[] = u"P\u00E4ss\u20AC";
  uint8_t Bytes[16];
  std::memset(Bytes, 0xEE, sizeof Bytes);
  WideToBytes(Text, Bytes, 8);
  const uint8_t Expected[] = {'P', 0, 0xE4, 0, 's', 0, 's', 0, 0xAC, 0x20, 0, 0};
  EXPECT_EQ(std::memcmp(Bytes, Expected, sizeof Expected), 0);
  EXPECT_EQ(Bytes[12], 0xEE); // stops after the terminator
  WideChar Back[8];
  BytesToWide(Bytes, Back, 8);
  EXPECT_EQ(std::u16string(Back), Text);
  // At most Count units, even without a terminator among them.
  WideChar Short[3] = {u'x', u'x', u'x'};
  BytesToWide(Bytes, Short, 2);
  EXPECT_EQ(Short[0], u'P');
  EXPECT_EQ(Short[1], u'\u00E4');
  EXPECT_EQ(Short[2], u'x');
}

TEST_F(CharsetTest, PlainAscii) {
  EXPECT_TRUE(IsPlainAscii(""));
  EXPECT_TRUE(IsPlainAscii("Read me.txt~\x7F"));
  EXPECT_FALSE(IsPlainAscii("tab\there"));
  EXPECT_FALSE(IsPlainAscii("caf\xC3\xA9"));
  EXPECT_TRUE(IsPlainAsciiW(u"plain"));
  EXPECT_FALSE(IsPlainAsciiW(u"caf\u00E9"));
  EXPECT_FALSE(IsPlainAsciiW(u"\x1F"));
}

TEST_F(CharsetTest, DbcsStepping) {
  ScopedLeadBytes Dbcs(ScopedLeadBytes::ShiftJis());
  const char Name[] = "\x95\x5C"
                      "a\\b";
  EXPECT_EQ(NextChar(Name), Name + 2);
  EXPECT_EQ(FindCharDbcs(Name, '\\'), Name + 3);
  EXPECT_EQ(FindLastCharDbcs(Name, '\\'), Name + 3);
  EXPECT_EQ(FindCharDbcs(Name, 'z'), nullptr);
  const char Truncated[] = "a\x95";
  EXPECT_EQ(NextChar(Truncated + 1), Truncated + 2);
  EXPECT_EQ(NextChar(Truncated + 2), Truncated + 2); // never past the terminator
}

TEST_F(CharsetTest, Utf8Stepping) {
  LeadBytes Utf8;
  for (int C = 0xC2; C <= 0xF4; C++)
    Utf8.IsLead[C] = true;
  Utf8.DbcsMode = Utf8.Utf8 = true;
  ScopedLeadBytes Table(Utf8);
  const char Text[] = "\xE2\x82\xAC\\\xC3\\";
  EXPECT_EQ(NextChar(Text), Text + 3);
  // A broken sequence ends at the first byte that does not continue it.
  EXPECT_EQ(NextChar(Text + 4), Text + 5);
  EXPECT_EQ(FindLastCharDbcs(Text, '\\'), Text + 5);
}

TEST_F(CharsetTest, WideNarrowRoundTripAndRefusal) {
  char Narrow[PATH_CAPACITY];
  WideChar Wide[PATH_CAPACITY];
  ASSERT_TRUE(ToNarrow(u"Setup\\Read me.txt", Narrow, sizeof Narrow));
  EXPECT_STREQ(Narrow, "Setup\\Read me.txt");
  ASSERT_TRUE(ToWide(Narrow, Wide, PATH_CAPACITY));
  EXPECT_EQ(std::u16string(Wide), u"Setup\\Read me.txt");
  // A result that does not fit is refused and leaves an empty string, never a cut one.
  EXPECT_FALSE(ToNarrow(u"abcdef", Narrow, 4));
  EXPECT_STREQ(Narrow, "");
  EXPECT_FALSE(ToWide("abcdef", Wide, 4));
  EXPECT_EQ(Wide[0], 0);
  const std::u16string Long(1500, u'x');
  EXPECT_FALSE(ToNarrow(Long.c_str(), Narrow, sizeof Narrow));
  EXPECT_STREQ(Narrow, "");
}

// Fullwidth backslash, slash and quote, and a character outside every narrow code page: the
// narrow form holds a default character or the exact character, never a separator or a quote.
TEST_F(CharsetTest, LookAlikesNeverBecomeSeparators) {
  char Narrow[64];
  ASSERT_TRUE(ToNarrow(u"a\uFF3Cb\uFF0Fc\uFF02d\u2215e\U0001F600", Narrow, sizeof Narrow));
  EXPECT_EQ(std::strpbrk(Narrow, "\\/\""), nullptr) << Narrow;
  EXPECT_EQ(Narrow[0], 'a');
}

TEST_F(CharsetTest, CompareNoCase) {
  EXPECT_EQ(CompareNoCase("Setup.EXE", "setup.exe"), 0);
  EXPECT_LT(CompareNoCase("abc", "abd"), 0);
  EXPECT_GT(CompareNoCase("abd", "ABC"), 0);
  EXPECT_LT(CompareNoCase("ab", "abc"), 0);
  EXPECT_EQ(CompareNoCaseN("DIR\\file", "dir\\other", 4), 0);
  EXPECT_NE(CompareNoCaseN("dir", "dirt", 4), 0);
  // A count beyond a terminator compares up to it and no further.
  EXPECT_NE(CompareNoCaseN("ab", "abc", 10), 0);
  EXPECT_EQ(CompareNoCaseN("ab", "ab", 10), 0);
}

TEST_F(CharsetTest, EmptyIfNullAndUpperCase) {
  EXPECT_EQ(EmptyIfNullW(nullptr)[0], 0);
  const WideChar* Text = u"x";
  EXPECT_EQ(EmptyIfNullW(Text), Text);
  EXPECT_EQ(UpperAnsiChar('q'), 'Q');
  EXPECT_EQ(UpperAnsiChar('7'), '7');
  EXPECT_EQ(UpperOemChar('z'), 'Z');
}

TEST_F(CharsetTest, OemAsciiPassesThrough) {
  char Out[32];
  OemToAnsi("Plain name.txt", Out, sizeof Out);
  EXPECT_STREQ(Out, "Plain name.txt");
  AnsiToOem("Plain", Out, sizeof Out);
  EXPECT_STREQ(Out, "Plain");
  EXPECT_STREQ(OemToAnsiStatic("static"), "static");
  OemToAnsi("truncate me", Out, 5);
  EXPECT_STREQ(Out, "trun");
}

} // namespace
