/*
 * Runs the wide-name decoder over small encoded inputs and over one that would outgrow its output.
 * Both tests go through a helper that also checks the terminator and that nothing is written
 * beyond the capacity.
 */
#include "archive/entry_name.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::u16string Decode(const std::string& Narrow, const std::vector<uint8_t>& Encoded,
                      size_t Capacity = 1024) {
  // The extra unit past the capacity keeps its filler value unless the decoder overruns.
  std::vector<WideChar> Out(Capacity + 1, 0x7777);
  const size_t Count =
      DecodeWideName(reinterpret_cast<const uint8_t*>(Narrow.data()), Narrow.size(), Encoded.data(),
                     Encoded.size(), Out.data(), Capacity);
  EXPECT_EQ(0, Out[Count]);
  EXPECT_EQ(0x7777, Out[Capacity]) << "wrote past the capacity";
  return std::u16string(Out.data(), Count);
}

} // namespace

TEST(DecodeWideName, EachModeGivesItsUnits) {
  struct Case {
    const char* What;
    std::string Narrow;
    std::vector<uint8_t> Encoded;
    std::u16string Expected;
  };
  // The first byte is the shared high byte, then flag bytes hold four two-bit modes, top bits
  // first. 0x1B is 0, 1, 2, 3: 'a' as is, 0x11 under 0x04 as 0x0411, 0x78 0x56 as 0x5678, and a
  // run of 0 + 2 narrow bytes from index 3, "uv". In the corrected run 0x81 means 1 + 2 units, and
  // 0x80 + 0x90 keeps the low byte 0x10.
  const Case Cases[] = {
      {"high byte and low byte", "", {0x04, 0x40, 0x10}, u"\u0410"},
      {"plain unit", "", {0x00, 0x00, 'a'}, u"a"},
      {"full unit", "", {0x00, 0x80, 0x34, 0x12}, u"\u1234"},
      {"four modes in one flag byte",
       "xyzuv",
       {0x04, 0x1B, 'a', 0x11, 0x78, 0x56, 0x00},
       u"a\u0411\u5678uv"},
      {"plain run of the narrow bytes", "abcd", {0x00, 0xC0, 0x02}, u"abcd"},
      {"corrected run", "\x80\x81\x82", {0x04, 0xC0, 0x81, 0x90}, u"\u0410\u0411\u0412"},
      {"run past the narrow name reads zeros",
       "a",
       {0x00, 0xC0, 0x01},
       std::u16string(u"a\0\0", 3)},
      {"second flag byte", "", {0x00, 0x00, '1', '2', '3', '4', 0x00, '5'}, u"12345"},
      {"full unit cut off", "", {0x00, 0x80, 0x34}, u""},
      {"correction byte missing", "ab", {0x00, 0xC0, 0x80}, u""},
      {"only the high byte", "", {0x04}, u""},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(C.Expected, Decode(C.Narrow, C.Encoded)) << C.What;
}

TEST(DecodeWideName, StopsAtTheCapacityAndTerminatesInTheLastUnit) {
  // 20 runs of 129 units would give 2580 units; 1024 are produced and the last becomes the
  // terminator.
  std::vector<uint8_t> Encoded = {0x00};
  for (int Group = 0; Group < 5; Group++) {
    Encoded.push_back(0xFF);
    for (int I = 0; I < 4; I++)
      Encoded.push_back(0x7F);
  }
  // Longer than the 2580 units asked for, so the runs never reach the zeros past its end.
  const std::string Narrow(3000, 'x');
  EXPECT_EQ(std::u16string(1023, u'x'), Decode(Narrow, Encoded));
  EXPECT_EQ(std::u16string(9, u'x'), Decode(Narrow, Encoded, 10));
}
