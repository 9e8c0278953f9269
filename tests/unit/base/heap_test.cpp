// The large zeroed blocks: zero from the first byte to the last, writable there, and on Linux
// (outside the sanitizer's heap) aligned for huge pages.

#include "base/heap.h"

#include <cstdint>
#include <gtest/gtest.h>

namespace {

TEST(HeapTest, LargeBlocksAreZeroedWritableAndAligned) {
  for (const size_t Size : {size_t{1}, size_t{4096}, size_t{5000}, (size_t{4} << 20) + 32}) {
    SCOPED_TRACE(Size);
    auto* const Block = static_cast<uint8_t*>(AllocateLargeZeroed(Size));
    ASSERT_NE(Block, nullptr);
    size_t NonZero = 0;
    for (size_t I = 0; I < Size; ++I)
      NonZero += Block[I] != 0 ? 1 : 0;
    EXPECT_EQ(NonZero, 0u);
    Block[0] = 1;
    Block[Size - 1] = 2;
    EXPECT_EQ(Block[Size - 1], 2);
#if !defined(_WIN32) && !defined(VEXLOR_ADDRESS_SANITIZER)
    EXPECT_EQ(reinterpret_cast<uintptr_t>(Block) % (uintptr_t{2} << 20), 0u);
#endif
    FreeLarge(Block, Size);
  }
  FreeLarge(nullptr, 1);
}

} // namespace
