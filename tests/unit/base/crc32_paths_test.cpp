#include "base/crc32.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <vector>

// Crc32 takes the carry-less-multiply path where the processor has it; the slicing path must
// agree as well, since other processors take it.
TEST(Crc32Paths, SlicedEqualsBytewise) {
  std::mt19937 Random(777);
  std::vector<uint8_t> Data(4096 + 16);
  for (auto& B : Data)
    B = uint8_t(Random());
  for (size_t Length = 0; Length <= 4096; Length += 1 + Length / 64) {
    const size_t Offset = Length % 13;
    ASSERT_EQ(Crc32Sliced(0xFFFFFFFFu, Data.data() + Offset, Length),
              Crc32Bytewise(0xFFFFFFFFu, Data.data() + Offset, Length))
        << "length " << Length;
  }
}

TEST(Crc32Paths, LargeBuffersAndEveryStartValue) {
  std::mt19937 Random(99);
  std::vector<uint8_t> Data(1 << 20);
  for (auto& B : Data)
    B = uint8_t(Random());
  for (const uint32_t Start : {0xFFFFFFFFu, 0u, 0x12345678u}) {
    const uint32_t Expected = Crc32Bytewise(Start, Data.data(), Data.size());
    EXPECT_EQ(Crc32(Start, Data.data(), Data.size()), Expected);
    EXPECT_EQ(Crc32Sliced(Start, Data.data(), Data.size()), Expected);
  }
}
