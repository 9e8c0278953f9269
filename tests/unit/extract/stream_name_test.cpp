/*
 * Checks a stream name on its way from archive bytes to a path: Decode turns byte pairs into
 * units, IsSafe judges them, and BuildStreamPath joins an accepted name to its host file. The
 * helpers Stored and PathOf wrap the first and last step, so most tests can use plain UTF-16
 * literals. The limits are tested on both sides, at the last length that fits and one unit beyond.
 */
#include "extract/stream_name.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Splits each unit into low and high byte and decodes them again, so names in these tests pass
// through Decode as archive data would.
StoredStreamName Stored(const std::u16string& Name) {
  std::string Bytes;
  for (const char16_t C : Name) {
    Bytes.push_back(char(C & 0xFF));
    Bytes.push_back(char(C >> 8));
  }
  StoredStreamName S;
  S.Decode(reinterpret_cast<const uint8_t*>(Bytes.data()), Bytes.size());
  return S;
}

// Returns the buffer's text even after a refusal, which lets callers check that a refused name
// leaves an empty path.
std::u16string PathOf(const std::u16string& Host, const StoredStreamName& Name,
                      StreamPathResult Expected = StreamPathResult::READY) {
  StreamPathBuffer Out;
  EXPECT_EQ(BuildStreamPath(Host.c_str(), Name, Out), Expected);
  return std::u16string(Out.Data());
}

struct NameCase {
  const char* What;
  std::u16string Name;
  bool Safe;
};

TEST(StreamNameTest, AcceptsOnlyAStreamOfTheHostItself) {
  // The longest typed name is 1 + 255 + 6 = 262 units. ":$DATA" passes because its one colon makes
  // "$DATA" the name, whereas "::$DATA" has nothing between its colons. The zero-unit case gives
  // its length of 4 explicitly, since the literal alone would end at the zero.
  const NameCase Cases[] = {
      {"plain", u":Zone.Identifier", true},
      {"with its type", u":a:$DATA", true},
      {"one unit", u":x", true},
      {"the longest name", u":" + std::u16string(255, u'n'), true},
      {"the longest name with its type", u":" + std::u16string(255, u'n') + u":$DATA", true},
      {"a name that is the type's text", u":$DATA", true},
      {"climbs out after a name", u":x\\..\\..\\e.exe", false},
      {"climbs out at once", u":..\\e.exe", false},
      {"no colon, a path", u"\\..\\x", false},
      {"no colon, a name", u"x", false},
      {"another stream type", u"::$INDEX_ALLOCATION", false},
      {"the unnamed data stream", u"::$DATA", false},
      {"a type of another case", u":a:$data", false},
      {"a slash", u":a/b", false},
      {"a second colon", u":a:b", false},
      {"a zero unit", std::u16string(u":a\0b", 4), false},
      {"the colon alone", u":", false},
      {"empty", u"", false},
      {"one unit too long", u":" + std::u16string(256, u'n'), false},
      {"1025 units", u":" + std::u16string(1024, u'n'), false},
  };
  for (const NameCase& C : Cases) {
    EXPECT_EQ(Stored(C.Name).IsSafe(), C.Safe) << C.What;
    // The direct call sees the full text and length, without the limit of the decoded buffer.
    EXPECT_EQ(IsSafeStreamName(C.Name.data(), C.Name.size()), C.Safe) << C.What;
  }
}

TEST(StreamNameTest, DecodesLittleEndianPairsAndIgnoresAnOddByte) {
  // Seven bytes give three units: 0x16, 0x04 is 0x0416, and the final 'z' has no partner.
  const uint8_t Bytes[] = {':', 0, 'a', 0, 0x16, 0x04, 'z'};
  StoredStreamName S;
  S.Decode(Bytes, sizeof Bytes);
  EXPECT_EQ(S.UnitCount, 3u);
  EXPECT_EQ(std::u16string(S.Units), u":a\u0416");
  EXPECT_TRUE(S.IsSafe());

  // Decoding into the same object again must replace the earlier count of 3.
  S.Decode(Bytes, 1);
  EXPECT_EQ(S.UnitCount, 0u);
  EXPECT_FALSE(S.IsSafe());
}

TEST(StreamNameTest, KeepsTheCountOfANameTooLongToHold) {
  // Each pair of 'n' bytes forms one nonzero unit, so the length measured below is not cut short
  // by a zero.
  const std::string Bytes(2 * 1025, 'n');
  StoredStreamName S;
  S.Decode(reinterpret_cast<const uint8_t*>(Bytes.data()), Bytes.size());
  // The count tells the stored length, the text only what fitted; comparing them reveals the cut.
  EXPECT_EQ(S.UnitCount, 1025u);
  EXPECT_EQ(std::u16string(S.Units).size(), MAX_STORED_STREAM_NAME);
  EXPECT_FALSE(S.IsSafe());
}

TEST(StreamNameTest, AppendsTheStoredNameAsItIs) {
  EXPECT_EQ(PathOf(u"dir\\file.txt", Stored(u":s")), u"dir\\file.txt:s");
  EXPECT_EQ(PathOf(u"file.txt", Stored(u":s:$DATA")), u"file.txt:s:$DATA");
  // A one-letter host is not a drive.
  EXPECT_EQ(PathOf(u"a", Stored(u":s")), u".\\a:s");
  EXPECT_EQ(PathOf(u"ab", Stored(u":s")), u"ab:s");
}

TEST(StreamNameTest, RefusesUnsafeNamesAndAMissingHost) {
  EXPECT_EQ(PathOf(u"f.txt", Stored(u":x\\..\\..\\e.exe"), StreamPathResult::UNSAFE_NAME), u"");
  EXPECT_EQ(PathOf(u"f.txt", Stored(u"\\..\\x"), StreamPathResult::UNSAFE_NAME), u"");
  // Without a host the name would be a stream of the current folder.
  EXPECT_EQ(PathOf(u"", Stored(u":s"), StreamPathResult::UNSAFE_NAME), u"");
}

TEST(StreamNameTest, ThePathStaysBelow1026Units) {
  const StoredStreamName Name = Stored(u":" + std::u16string(9, u's'));
  // 1015 + 10 = 1025 units fit; one more does not.
  EXPECT_EQ(PathOf(std::u16string(1015, u'h'), Name).size(), 1025u);
  // Only the expected result matters here, 1016 + 10 = 1026 units; the returned text is dropped.
  PathOf(std::u16string(1016, u'h'), Name, StreamPathResult::TOO_LONG);
  // The ".\" before a one-letter host counts; the longest name always fits it.
  const StoredStreamName Longest = Stored(u":" + std::u16string(255, u'n') + u":$DATA");
  // The 3 units are ".\" and the host's letter.
  EXPECT_EQ(PathOf(u"a", Longest).size(), 3u + 262u);
  // 764 + 262 = 1026 is one too many, 763 + 262 = 1025 just fits.
  PathOf(std::u16string(764, u'h'), Longest, StreamPathResult::TOO_LONG);
  EXPECT_EQ(PathOf(std::u16string(763, u'h'), Longest).size(), 1025u);
}

} // namespace
