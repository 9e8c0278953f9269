/*
 * Checks the path functions on narrow and wide strings: taking paths apart into names, folders,
 * extensions and roots, and reducing archived paths to a part that stays relative. Most tests walk
 * a table of inputs and expected results, and where a function has a wide twin, the same ASCII
 * text goes through both and must give the same answer. The tests share a fixture that holds a
 * scoped lead-byte table, because the narrow functions consult the active table to tell a
 * separator from a trail byte. Functions that edit in place get a std::string copy of the table's
 * text.
 */
#include "fs/path.h"
#include "support/scoped_lead_bytes.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// "表" in code page 932: its trail byte is 0x5C, a backslash.
const std::string KANJI_5C = "\x95\x5C";

class PathTest : public ::testing::Test {
  ScopedLeadBytes Table;
};

// Keeps only the low byte of each unit, which is exact for the ASCII paths that go through it;
// other text would be mangled without notice.
std::string Narrow(const std::u16string& S) {
  return std::string(S.begin(), S.end());
}

TEST_F(PathTest, NamePart) {
  struct Case {
    const char* Path;
    const char* Name;
  } Cases[] = {{"a\\b\\c.txt", "c.txt"},
               {"a/b/c.txt", "c.txt"},
               {"C:x.txt", "x.txt"},
               {"dir\\", ""},
               {"C:", ""},
               {"", ""},
               {"plain", "plain"},
               {"\\\\srv\\s", "s"}};
  for (const Case& C : Cases) {
    EXPECT_STREQ(NamePart(C.Path), C.Name) << C.Path;
    // Widening char by char is right only for ASCII: where char is signed, a byte above 0x7F would
    // turn into a unit such as 0xFF95.
    const std::u16string Wide(C.Path, C.Path + std::char_traits<char>::length(C.Path));
    EXPECT_EQ(Narrow(NamePartW(Wide.c_str())), C.Name) << C.Path;
  }
}

TEST_F(PathTest, DbcsTrailByteIsNoSeparator) {
  ScopedLeadBytes Dbcs(ScopedLeadBytes::ShiftJis());
  // After "dir" come the bytes 5C 95 5C: the first 5C separates, while the second belongs to the
  // character that 95 starts.
  const std::string Path = "dir\\" + KANJI_5C + "x.txt";
  EXPECT_EQ(std::string(NamePart(Path.c_str())), KANJI_5C + "x.txt");
  const std::string Folder = KANJI_5C + "\\f";
  char Out[PATH_CAPACITY];
  // The folder part keeps its closing separator, so 95 5C 5C 66 gives 95 5C 5C.
  FolderPartOf(Folder.c_str(), Out);
  EXPECT_EQ(std::string(Out), KANJI_5C + "\\");
  std::string Cut = "a\\" + KANJI_5C;
  CutNamePart(Cut.data());
  // The cut writes a terminator into the buffer and leaves the string's size as it was, so the
  // result has to be read through c_str().
  EXPECT_STREQ(Cut.c_str(), "a");
  // A lead byte at the very end does not take the terminator with it.
  const std::string Truncated = "a\\\x95";
  EXPECT_STREQ(NamePart(Truncated.c_str()), "\x95");
  EXPECT_STREQ(LastCharPos(Truncated.c_str()), "\x95");
  // The same name stepped byte by byte splits at the trail byte: the table matters.
  ScopedLeadBytes Single{LeadBytes()};
  EXPECT_STREQ(NamePart(Path.c_str()), "x.txt");
}

TEST_F(PathTest, CutNamePart) {
  struct Case {
    const char* Path;
    const char* After;
  } Cases[] = {
      {"C:\\a\\b.txt", "C:\\a"}, {"C:\\b.txt", "C:\\"}, {"a\\b", "a"}, {"\\b", "\\"}, {"b", ""},
      {"C:\\", "C:\\"},          {"C:", "C:"}};
  for (const Case& C : Cases) {
    std::string Path = C.Path;
    CutNamePart(Path.data());
    EXPECT_STREQ(Path.c_str(), C.After) << C.Path;
  }
}

TEST_F(PathTest, ExtensionsAndWildcards) {
  // The last dot of the name part counts, and the result includes it. Dots in folder names do not
  // count, so dir.x\name gives null rather than an empty string.
  EXPECT_STREQ(ExtensionOf("dir.x\\name.tar.gz"), ".gz");
  EXPECT_EQ(ExtensionOf("dir.x\\name"), nullptr);
  EXPECT_TRUE(HasExtension("a\\Setup.EXE", "exe"));
  EXPECT_FALSE(HasExtension("a\\setup", "exe"));
  EXPECT_TRUE(HasWildcards("a*", nullptr));
  EXPECT_FALSE(HasWildcards("a*", u"plain")); // the wide name decides when it is given
  EXPECT_TRUE(HasWildcards("plain", u"a?"));
  // An empty wide name counts as not given, so the narrow name decides again.
  EXPECT_TRUE(HasWildcards("a?", u""));
  EXPECT_FALSE(HasWildcards(nullptr, nullptr));
  // With no last character to point at, the result is the terminator itself, which a caller can
  // still read.
  EXPECT_STREQ(LastCharPos(""), "");
  EXPECT_STREQ(LastCharPos("abc"), "c");
}

// The archived paths of the system's own table, and the forms an attacker would try.
TEST_F(PathTest, SafeRelativePart) {
  // A .. is not resolved but discards everything before it: a\..\..\f.txt leaves f.txt, and
  // a\b\..\.. leaves nothing. Only whole components count, so ..f.txt stays a name. A component of
  // three dots goes at the front but stays further in. \\?\C:\x\y loses two components just as
  // \\server\share does, while //server/share/x loses only its slashes.
  struct Case {
    const char* Path;
    const char* Safe;
  } Cases[] = {
      {"C:\\dir\\f.txt", "dir\\f.txt"},
      {"\\\\server\\share\\dir\\f.txt", "dir\\f.txt"},
      {"..\\..\\f.txt", "f.txt"},
      {"a\\..\\..\\f.txt", "f.txt"},
      {".\\f.txt", "f.txt"},
      {"..f.txt", "..f.txt"},
      {"a\\b\\..\\..", ""},
      {"C:..\\x", "x"},
      {"/.\\./x", "x"},
      {"...\\x", "x"},
      {"..", ""},
      {"a/../../x", "x"},
      {"\\\\?\\C:\\x\\y", "x\\y"},
      {"\\??\\C:\\x", "??\\C:\\x"}, // relative; the name checks refuse its characters
      {"C:\\C:\\..\\x", "x"},
      {"//server/share/x", "server/share/x"},
      {"a\\..", ""}, // would name the destination's parent of a
      {"x\\...\\y", "x\\...\\y"},
  };
  for (const Case& C : Cases) {
    char Out[PATH_CAPACITY];
    const char* Result = SafeRelativePart(C.Path, Out);
    EXPECT_STREQ(Result, C.Safe) << C.Path;
    EXPECT_STREQ(Out, C.Safe) << C.Path;
    const std::u16string Wide(C.Path, C.Path + std::char_traits<char>::length(C.Path));
    WideChar OutW[PATH_CAPACITY];
    EXPECT_EQ(Narrow(SafeRelativePartW(Wide.c_str(), OutW)), C.Safe) << C.Path;
    EXPECT_EQ(Narrow(OutW), C.Safe) << C.Path;
  }
}

TEST_F(PathTest, SafeRelativePartCopiesAtMost1023Units) {
  const std::string Long(3000, 'a');
  char Out[PATH_CAPACITY];
  // This compares pointers: the result points into the source and still reaches all 3000
  // characters, while the copy in Out stops at 1023 and its terminator. Callers that need the
  // bounded text must use the copy.
  EXPECT_EQ(SafeRelativePart(Long.c_str(), Out), Long.c_str());
  EXPECT_EQ(std::string(Out), std::string(1023, 'a'));
  const std::u16string LongW(3000, u'b');
  WideChar OutW[PATH_CAPACITY];
  (void)SafeRelativePartW(LongW.c_str(), OutW);
  EXPECT_EQ(std::u16string(OutW), std::u16string(1023, u'b'));
}

TEST_F(PathTest, NameChecks) {
  // A colon passes as the second character, where it follows a drive letter, but not later: C:x is
  // valid and ab:c is not. The literal with \x01 is split because the b after it would otherwise
  // be read as another hex digit.
  struct Case {
    const char* Name;
    bool Valid;
  } Cases[] = {{"ab:c", false},
               {"C:x", true},
               {"", false},
               {"a\x01"
                "b",
                false},
               {"a?b", false},
               {"a\"b", false},
               {"plain", true},
               {"a|b", false}};
  for (const Case& C : Cases)
    EXPECT_EQ(IsValidName(C.Name), C.Valid) << C.Name;

  // Each bad character becomes one underscore, so the length holds and the name can be edited in
  // place. The extended form replaces more: the | in C:x|y changes only with it. A colon in the
  // first two places stays, as in ::a, but the one at index 3 of a?b:c is replaced.
  struct SanitizeCase {
    const char* Name;
    bool Extended;
    const char* After;
  } Sanitize[] = {{"a?b:c", false, "a_b_c"},
                  {"C:x|y", true, "C:x_y"},
                  {"C:x|y", false, "C:x|y"},
                  {"a\x01<b>\"", true, "a__b__"},
                  {"::a", false, "::a"}};
  for (const SanitizeCase& C : Sanitize) {
    std::string Name = C.Name;
    SanitizeName(Name.data(), C.Extended);
    EXPECT_STREQ(Name.c_str(), C.After) << C.Name;
  }
}

TEST_F(PathTest, SlashesToBackslashes) {
  std::string InPlace = "a/b/c";
  // Without a destination the source itself is converted and returned, and the size is not needed.
  EXPECT_EQ(SlashesToBackslashes(InPlace.data(), nullptr, 0), InPlace.data());
  EXPECT_EQ(InPlace, "a\\b\\c");
  std::string Source = "x/y";
  char Dest[8];
  EXPECT_STREQ(SlashesToBackslashes(Source.data(), Dest, sizeof Dest), "x\\y");
  EXPECT_EQ(Source, "x/y");
  // Eight characters and a terminator need nine bytes. A result that does not fit in Dest comes
  // back empty, not cut.
  std::string TooLong = "12345678";
  EXPECT_STREQ(SlashesToBackslashes(TooLong.data(), Dest, sizeof Dest), "");
}

TEST_F(PathTest, RootsAndDrives) {
  // A network root needs both server and share, and ends in a backslash only if the path goes on
  // after the share. A drive root gains its backslash even when the path has none: Z: gives Z:\.
  // The drive must be a letter, so 1:\x has no root.
  struct Case {
    const char* Path;
    const char* Root;
  } Cases[] = {{"\\\\srv\\share", "\\\\srv\\share"},
               {"\\\\srv\\share\\x\\y", "\\\\srv\\share\\"},
               {"\\\\srv", ""},
               {"c:\\x", "c:\\"},
               {"Z:", "Z:\\"},
               {"\\x", ""},
               {"1:\\x", ""}};
  for (const Case& C : Cases) {
    char Out[PATH_CAPACITY];
    RootOf(C.Path, Out);
    EXPECT_STREQ(Out, C.Root) << C.Path;
  }
  EXPECT_TRUE(StartsWithDrive("d:"));
  EXPECT_FALSE(StartsWithDrive(""));
  EXPECT_FALSE(StartsWithDrive("dd:"));
}

TEST_F(PathTest, TakeVersionSuffix) {
  // The wide name decides when it is given: file;2 with file;12 yields 12. Cutting shortens both
  // names at the semicolon. A suffix that is no number counts as version 0 but is still cut, so 0
  // does not prove that the name had no suffix.
  struct Case {
    const char* Name;
    const char16_t* Wide;
    bool Cut;
    uint32_t Version;
    const char* After;
    const char16_t* WideAfter;
  } Cases[] = {
      {"file.txt;3", nullptr, true, 3, "file.txt", nullptr},
      {"file.txt;3", nullptr, false, 3, "file.txt;3", nullptr},
      {"file;x", nullptr, true, 0, "file", nullptr},
      {"file", u"file;12", true, 12, "file", u"file"},
      {"file;2", u"file;12", false, 2, "file;2", u"file;12"},
      {"plain", u"plain", true, 0, "plain", u"plain"},
  };
  for (const Case& C : Cases) {
    std::string Name = C.Name;
    std::u16string Wide = C.Wide != nullptr ? C.Wide : u"";
    EXPECT_EQ(TakeVersionSuffix(Name.data(), C.Wide != nullptr ? Wide.data() : nullptr, C.Cut),
              C.Version)
        << C.Name;
    EXPECT_STREQ(Name.c_str(), C.After) << C.Name;
    if (C.Wide != nullptr) EXPECT_EQ(std::u16string(Wide.c_str()), C.WideAfter) << C.Name;
  }
}

TEST_F(PathTest, OverLongFolderPartIsRefused) {
  // A folder or root that is too long gives an empty string, since a shortened one would name a
  // different folder. SafeRelativePart differs here: it cuts its copy.
  const std::string Long = std::string(1500, 'd') + "\\name";
  char Out[PATH_CAPACITY];
  FolderPartOf(Long.c_str(), Out);
  EXPECT_STREQ(Out, "");
  const std::string LongUnc = "\\\\" + std::string(1500, 's') + "\\share";
  RootOf(LongUnc.c_str(), Out);
  EXPECT_STREQ(Out, "");
}

} // namespace
