/*
 * Packs known bit fields with TestBitWriter, loads the bytes into a BitReader and checks both the
 * decoded values and the resulting BytePos and BitPos, so a wrong bit count fails even where the
 * value is right.
 */
#include "lz_test_stream.h"
#include "unpack/bit_input.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

TEST(BitReaderTest, ReadsFieldsMostSignificantBitFirst) {
  TestBitWriter W;
  W.Put(0x5, 3);
  W.Put(0xABCD, 16);
  W.Put(1, 1);
  W.Put(0x3FF, 10);
  BitReader R;
  R.Load(W.Bytes.data(), W.Bytes.size());
  EXPECT_EQ(R.ReadBits(3), 0x5u);
  // Peeking must not advance: the next read returns the same 16 bits.
  EXPECT_EQ(R.PeekBits16(), 0xABCDu);
  EXPECT_EQ(R.ReadBits(16), 0xABCDu);
  EXPECT_EQ(R.ReadBits(1), 1u);
  EXPECT_EQ(R.ReadBits(10), 0x3FFu);
  // 3 + 16 + 1 + 10 = 30 bits, hence byte 3, bit 6.
  EXPECT_EQ(R.BytePos, 3);
  EXPECT_EQ(R.BitPos, 6);
  R.AlignToByte();
  EXPECT_EQ(R.BytePos, 4);
  EXPECT_EQ(R.BitPos, 0);
}

TEST(BitReaderTest, VarNumberForms) {
  struct Case {
    uint32_t Bits, Count, Value, Consumed;
  };
  // The top two bits pick the form: 00 takes 4 bits, 01 takes 8, 10 takes 16. After 01, a zero
  // first nibble instead takes 8 further bits and sets the upper 24 to ones.
  const Case Cases[] = {
      {0b000111, 6, 7, 6},
      {0b01000011111111, 14, 0xFFFFFFFF, 14},
      {0b01000000000000, 14, 0xFFFFFF00, 14},
      {0b0100010000, 10, 16, 10},
      {0b0111111111, 10, 255, 10},
      {(0b10u << 16) | 0x1234, 18, 0x1234, 18},
  };
  for (const Case& C : Cases) {
    TestBitWriter W;
    W.Put(C.Bits, C.Count);
    BitReader R;
    R.Load(W.Bytes.data(), W.Bytes.size());
    EXPECT_EQ(R.ReadVarNumber(), C.Value) << C.Bits;
    EXPECT_EQ(static_cast<uint32_t>(R.BytePos * 8 + R.BitPos), C.Consumed) << C.Bits;
  }
  TestBitWriter W;
  W.Put(0b11, 2);
  W.Put(0xDEAD, 16);
  W.Put(0xBEEF, 16);
  BitReader R;
  R.Load(W.Bytes.data(), W.Bytes.size());
  EXPECT_EQ(R.ReadVarNumber(), 0xDEADBEEFu);
  EXPECT_EQ(R.BytePos * 8 + R.BitPos, 34);
}

TEST(BitReaderTest, ReadsZerosPastTheAllocation) {
  std::vector<uint8_t> Ones(INPUT_BUFFER_SIZE, 0xFF);
  BitReader R;
  R.Load(Ones.data(), Ones.size());
  R.BytePos = INPUT_BUFFER_SIZE - 1;
  R.BitPos = 4;
  EXPECT_EQ(R.PeekBits16(), 0xF000u); // the spare bytes are zero
  // From bit 3, a 16-bit peek touches three bytes, so even BIT_READER_ALLOCATION - 2 crosses the
  // end.
  for (int32_t Pos : {BIT_READER_ALLOCATION - 2, BIT_READER_ALLOCATION, 1 << 20, -5}) {
    R.BytePos = Pos;
    R.BitPos = 3;
    EXPECT_EQ(R.PeekBits16(), 0u) << Pos;
  }
  // A long filter record parsed past its copied bytes keeps reading zeros.
  R.BytePos = INPUT_BUFFER_SIZE;
  for (int I = 0; I < 40000; ++I)
    ASSERT_EQ(R.ReadBits(8), 0u);
}

} // namespace
