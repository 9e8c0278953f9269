/*
 * Checks the CRC-32 routines against known values, and the fast path against the bytewise one.
 */
#include "base/crc32.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <vector>

TEST(Crc32, CheckValue) {
  // Crc32 returns the running value without the final inversion, so callers start with all ones
  // and invert the result themselves.
  EXPECT_EQ(~Crc32(0xFFFFFFFFu, "123456789", 9), 0xCBF43926u);
  EXPECT_EQ(~Crc32Bytewise(0xFFFFFFFFu, "123456789", 9), 0xCBF43926u);
  EXPECT_EQ(~Crc32(0xFFFFFFFFu, "", 0), 0u);
}

TEST(Crc32, TableBuiltAtFirstUse) {
  const uint32_t* Table = Crc32Table();
  EXPECT_EQ(Table[0], 0u);
  EXPECT_EQ(Table[1], 0x77073096u);
  EXPECT_EQ(Table[255], 0x2D02EF8Du);
}

TEST(Crc32, FastPathEqualsBytewiseForEveryLength) {
  std::mt19937 Random(12345);
  // The 16 spare bytes leave room for the largest offset, 15, at length 4095.
  std::vector<uint8_t> Data(4096 + 16);
  for (auto& B : Data)
    B = uint8_t(Random());
  for (size_t Length = 0; Length <= 4096; Length++) {
    const size_t Offset = Length % 16; // unaligned starts too
    ASSERT_EQ(Crc32(0xFFFFFFFFu, Data.data() + Offset, Length),
              Crc32Bytewise(0xFFFFFFFFu, Data.data() + Offset, Length))
        << "length " << Length;
  }
}

TEST(Crc32, ContinuesAcrossCalls) {
  const char* Text = "The quick brown fox jumps over the lazy dog";
  const uint32_t Whole = Crc32(0xFFFFFFFFu, Text, 43);
  // The first result goes in as the next start value uninverted; inverting between the pieces
  // would break the chain.
  const uint32_t Split = Crc32(Crc32(0xFFFFFFFFu, Text, 10), Text + 10, 33);
  EXPECT_EQ(Whole, Split);
  EXPECT_EQ(~Whole, 0x414FA339u);
}
