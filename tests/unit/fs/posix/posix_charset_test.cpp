// The Linux side of the conversions: DOS code pages from the locale, UTF-8 narrow strings.
#include "fs/charset.h"
#include "fs/posix/code_pages.h"
#include "support/scoped_lead_bytes.h"

#include <cstring>
#include <gtest/gtest.h>
#include <iconv.h>
#include <string>

namespace {

// Selects a code page for one test and puts the previous one back.
class ScopedOemCodePage {
public:
  // Saved is initialized before the body switches the page, so it holds the previous one. EXPECT
  // is used because the ASSERT macros return from the function, which a constructor does not
  // allow.
  explicit ScopedOemCodePage(uint32_t CodePage) : Saved(ActiveOemCodePage()) {
    EXPECT_TRUE(UseOemCodePage(CodePage));
  }
  ~ScopedOemCodePage() { (void)UseOemCodePage(Saved); }

private:
  uint32_t Saved;
};

class PosixCharsetTest : public ::testing::Test {
  ScopedLeadBytes Table;
};

// iconv is the reference for the tables.
TEST_F(PosixCharsetTest, TablesMatchTheSystemConverter) {
  for (const uint32_t CodePage : {437u, 737u, 850u, 852u, 857u, 866u}) {
    const CodePageTable* Table = FindCodePage(CodePage);
    ASSERT_NE(Table, nullptr);
    const std::string Name = "CP" + std::to_string(CodePage);
    // Naming the byte order keeps iconv from putting a byte order mark first, for which the four
    // bytes of Out have no room. The code point then lands directly in Out on a little-endian
    // machine.
    iconv_t Converter = iconv_open("UTF-32LE", Name.c_str());
    ASSERT_NE(Converter, iconv_t(-1)) << Name;
    for (int Byte = 0x80; Byte <= 0xFF; Byte++) {
      char In = char(Byte);
      uint32_t Out = 0;
      // iconv moves both pointers and lowers both counts, so they are set up afresh for each byte.
      char* InPointer = &In;
      char* OutPointer = reinterpret_cast<char*>(&Out);
      size_t InLeft = 1, OutLeft = 4;
      // A byte that the page leaves undefined makes iconv fail, and the table must hold U+FFFD
      // there.
      if (iconv(Converter, &InPointer, &InLeft, &OutPointer, &OutLeft) == size_t(-1)) {
        EXPECT_EQ(Table->High[Byte - 0x80], 0xFFFD) << Name << " byte " << Byte;
        continue;
      }
      EXPECT_EQ(Table->High[Byte - 0x80], Out) << Name << " byte " << Byte;
    }
    iconv_close(Converter);
  }
  EXPECT_EQ(FindCodePage(1252), nullptr);
  // Page 932 uses two bytes for many characters, which a table with one entry per byte cannot
  // describe.
  EXPECT_FALSE(UseOemCodePage(932));
}

TEST_F(PosixCharsetTest, CodePageFromLocale) {
  // The language decides, and for English the territory too: en_US gives 437 but en_GB 850. The
  // whole language code must match, so est does not pass for es. Null, empty and unlisted locales
  // fall back to 437.
  struct Case {
    const char* Locale;
    uint32_t CodePage;
  } Cases[] = {{"ru_RU.UTF-8", 866}, {"uk_UA", 866}, {"de_DE.UTF-8", 850}, {"fr_CA", 850},
               {"en_US.UTF-8", 437}, {"en", 437},    {"en_GB.UTF-8", 850}, {"pl_PL", 852},
               {"cs_CZ.UTF-8", 852}, {"el_GR", 737}, {"tr_TR", 857},       {"C.UTF-8", 437},
               {"POSIX", 437},       {"", 437},      {nullptr, 437},       {"ja_JP.UTF-8", 437},
               {"es", 850},          {"est", 437}};
  for (const Case& C : Cases)
    EXPECT_EQ(OemCodePageForLocale(C.Locale), C.CodePage) << (C.Locale ? C.Locale : "null");
}

TEST_F(PosixCharsetTest, OemNamesBecomeUtf8) {
  ScopedOemCodePage Cyrillic(866);
  char Out[64];
  OemToAnsi("\x8F\xE0\xA8\xA2\xA5\xE2.txt", Out, sizeof Out);
  EXPECT_STREQ(Out, "Привет.txt");
  // In place, although the UTF-8 form is longer.
  char InPlace[64] = "\x8F\xE0\xA8\xA2\xA5\xE2";
  OemToAnsi(InPlace, InPlace, sizeof InPlace);
  EXPECT_STREQ(InPlace, "Привет");
  // Cut at a character, never inside one.
  OemToAnsi("\x8F\xE0\xA8", Out, 6);
  // Three letters need six bytes and a terminator. A capacity of six therefore holds two letters,
  // five bytes in all.
  EXPECT_STREQ(Out, "Пр");
  // A character that page 866 lacks becomes a single question mark, not one for each of its three
  // UTF-8 bytes.
  AnsiToOem("Привет ☺ €", Out, sizeof Out);
  EXPECT_STREQ(Out, "\x8F\xE0\xA8\xA2\xA5\xE2 ? ?");
  EXPECT_EQ(UpperOemChar(0xA0), 0x80); // а -> А
  EXPECT_EQ(UpperOemChar(0xB0), 0xB0); // a shade block has no case
}

TEST_F(PosixCharsetTest, WesternCodePages) {
  // Both pages place é, É and Ä at the same bytes, so one set of expectations serves them.
  for (const uint32_t CodePage : {437u, 850u}) {
    ScopedOemCodePage Western(CodePage);
    char Out[32];
    OemToAnsi("caf\x82", Out, sizeof Out);
    EXPECT_STREQ(Out, "café");
    EXPECT_EQ(UpperOemChar(0x82), 0x90); // é -> É
    EXPECT_EQ(UpperOemChar('q'), 'Q');
    AnsiToOem("Ä", Out, sizeof Out);
    EXPECT_STREQ(Out, "\x8E");
  }
  ScopedOemCodePage Greek(737);
  EXPECT_EQ(UpperOemChar(0x98), 0x80); // α -> Α
}

TEST_F(PosixCharsetTest, Utf8NarrowStrings) {
  EXPECT_TRUE(LeadByteTable.Utf8);
  WideChar Wide[16];
  // 0xFF cannot occur in UTF-8 and the final 0xC3 lacks its second byte; each becomes one U+FFFD
  // and the conversion still succeeds.
  ASSERT_TRUE(ToWide("a\xFF"
                     "b\xC3",
                     Wide, 16));
  EXPECT_EQ(std::u16string(Wide), u"a\uFFFDb\uFFFD");
  // The capacity counts units with the terminator: a surrogate pair needs three.
  ASSERT_TRUE(ToWide("\xF0\x9F\x98\x80", Wide, 3));
  EXPECT_EQ(std::u16string(Wide), u"\U0001F600");
  EXPECT_FALSE(ToWide("\xF0\x9F\x98\x80", Wide, 2)); // the pair does not fit
  char Narrow[16];
  // A surrogate without its partner has no UTF-8 form and is written as U+FFFD, the bytes EF BF
  // BD.
  ASSERT_TRUE(ToNarrow(u"x\xD800y\U0001F600", Narrow, sizeof Narrow));
  EXPECT_STREQ(Narrow, "x\xEF\xBF\xBDy\xF0\x9F\x98\x80");
  EXPECT_FALSE(ToNarrow(u"\U0001F600", Narrow, 4)); // four bytes and the terminator
  // A failed conversion leaves an empty string, not the part that fitted.
  EXPECT_STREQ(Narrow, "");
  // Fullwidth look-alikes stay what they are.
  ASSERT_TRUE(ToNarrow(u"\uFF3C", Narrow, sizeof Narrow));
  // If U+FF3C became an ASCII backslash, one name would turn into a folder and a name.
  EXPECT_STREQ(Narrow, "\xEF\xBC\xBC");
}

TEST_F(PosixCharsetTest, CaseRulesOfTheCodePageLetters) {
  EXPECT_EQ(CompareNoCase("ПРИВЕТ.TXT", "привет.txt"), 0);
  // ÿ is U+00FF but Ÿ is U+0178, so no fixed distance between the cases works here.
  EXPECT_EQ(CompareNoCase("ÉTÉ Ÿ", "été ÿ"), 0);
  // The final sigma ς must fold to Σ just as σ does.
  EXPECT_EQ(CompareNoCase("ΑΒΓ Σ", "αβγ ς"), 0);
  EXPECT_EQ(CompareNoCase("Łódź", "ŁÓDŹ"), 0);
  EXPECT_NE(CompareNoCase("é", "e"), 0);
  EXPECT_NE(CompareNoCase("a\xFF", "a\xFE"), 0); // invalid bytes compare as themselves
  // The count is in bytes: twelve cover six Cyrillic letters, so the rest of the longer string is
  // not compared.
  EXPECT_EQ(CompareNoCaseN("ПРИВЕТ", "привет мир", 12), 0);
  EXPECT_NE(CompareNoCaseN("При", "Пра", 6), 0);
}

} // namespace
