/*
 * Checks Huffman decode tables built from code lengths. Two tests push hand-made bits through a
 * BitReader and check both the symbol and the bits consumed. The third skips the reader and
 * compares DecodeBits with a slow reference that reads the limits and positions of the same table,
 * so it tests the lookup rather than those fields.
 */
#include "lz_test_stream.h"
#include "unpack/huffman_table.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

// The decoding rule, written out plainly, to hold the table-driven decoder against.
uint32_t ReferenceDecode(const HuffmanTable& T, uint32_t V, uint32_t& Length) {
  // Codes have at most 15 bits, so the lowest of the 16 bits never matters.
  V &= 0xFFFE;
  // Stays 15 when V is below none of the limits for lengths 1 to 14.
  uint32_t L = 15;
  for (uint32_t I = 1; I <= 14; ++I) {
    if (V < T.Limits[I]) {
      L = I;
      break;
    }
  }
  Length = L;
  // With lengths 1, 2, 3, 3, V = 0xE000 gives L = 3 and (0xE000 - 0xC000) >> 13 = 1, the second
  // 3-bit symbol.
  uint32_t N = T.Positions[L] + ((V - T.Limits[L - 1]) >> (16 - L));
  // Incomplete or over-subscribed codes can index past the symbols; those inputs take entry 0.
  if (N >= T.SymbolCount) N = 0;
  return T.Symbols[N];
}

TEST(HuffmanTableTest, CanonicalCodesOfSmallTable) {
  const uint8_t Lengths[] = {1, 2, 3, 3};
  HuffmanTable T;
  BuildDecodeTable(Lengths, 4, T);
  const uint32_t Codes[][2] = {{0b0, 1}, {0b10, 2}, {0b110, 3}, {0b111, 3}};
  for (uint32_t S = 0; S < 4; ++S) {
    TestBitWriter W;
    W.Put(Codes[S][0], Codes[S][1]);
    // Bits after the code must not change the result.
    W.Put(0x5A5A, 16);
    BitReader R;
    R.Load(W.Bytes.data(), W.Bytes.size());
    EXPECT_EQ(DecodeSymbol(R, T), S);
    EXPECT_EQ(R.BytePos * 8 + R.BitPos, static_cast<int32_t>(Codes[S][1]));
  }
}

TEST(HuffmanTableTest, EmptyTableYieldsSymbolZeroAndConsumes15Bits) {
  const uint8_t Lengths[20] = {};
  HuffmanTable T;
  BuildDecodeTable(Lengths, 20, T);
  for (uint32_t Bits : {0x0000u, 0x1234u, 0xFFFFu}) {
    TestBitWriter W;
    W.Put(Bits, 16);
    W.Put(0, 16);
    BitReader R;
    R.Load(W.Bytes.data(), W.Bytes.size());
    EXPECT_EQ(DecodeSymbol(R, T), 0u);
    EXPECT_EQ(R.BytePos * 8 + R.BitPos, 15);
  }
}

// Complete, incomplete and over-subscribed codes of every alphabet size: every 16-bit input
// decodes exactly as the plain rule says.
TEST(HuffmanTableTest, TableDrivenDecodeMatchesTheRuleForAnyLengths) {
  std::mt19937 Rng(1234);
  for (int Round = 0; Round < 300; ++Round) {
    const uint32_t Count = 1 + Rng() % HUFFMAN_MAX_SYMBOLS;
    std::vector<uint8_t> Lengths(Count);
    // Lengths are 0 to 15, mostly 0, or 6 to 15, in turn.
    const uint32_t Style = Round % 3;
    for (uint8_t& L : Lengths)
      L = static_cast<uint8_t>(Style == 0   ? Rng() % 16
                               : Style == 1 ? (Rng() % 4 ? 0 : Rng() % 16)
                                            : 6 + Rng() % 10);
    HuffmanTable T;
    BuildDecodeTable(Lengths.data(), Count, T);
    for (uint32_t V = 0; V < 0x10000; ++V) {
      uint32_t Fast, Ref;
      const uint32_t A = DecodeBits(T, V, Fast);
      const uint32_t B = ReferenceDecode(T, V, Ref);
      ASSERT_EQ(A, B) << "round " << Round << " V " << V;
      ASSERT_EQ(Fast, Ref) << "round " << Round << " V " << V;
    }
  }
}

} // namespace
