/*
 * Checks the block-format primitives against the hand-built bytes of the test helpers, so that the
 * expected values do not come from the code under test: signature, header check and extended-time
 * nibbles.
 */
#include "archive/block_format.h"
#include "archive_test_util.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace archive_test;

TEST(BlockFormat, SignatureIsBuiltAndRecognizedAtRunTime) {
  uint8_t Built[SIGNATURE_SIZE];
  MakeSignature(Built);
  const Bytes Expected = Signature();
  EXPECT_EQ(0, std::memcmp(Built, Expected.data(), SIGNATURE_SIZE));
  EXPECT_TRUE(IsSignature(Expected.data()));
  for (size_t I = 0; I < SIGNATURE_SIZE; I++) {
    Bytes Changed = Expected;
    // Flipping a single bit at each position in turn shows that no signature byte is left out of
    // the comparison.
    Changed[I] ^= 0x01;
    EXPECT_FALSE(IsSignature(Changed.data())) << "byte " << I;
  }
}

TEST(BlockFormat, HeaderCheckCoversTheBytesFromTheTypeOn) {
  Bytes Header = {0xAA, 0xBB, 0x73, 0x00, 0x00, 0x0D, 0x00};
  const uint16_t Value = HeaderCheckValue(Header.data(), Header.size());
  EXPECT_EQ(Check(Header, Header.size()), Value);
  Header[0] = 0x11; // the check field itself does not count
  EXPECT_EQ(Value, HeaderCheckValue(Header.data(), Header.size()));
  Header[2] = 0x74;
  EXPECT_NE(Value, HeaderCheckValue(Header.data(), Header.size()));
  // A length that does not even hold the two-byte check field gives 0.
  EXPECT_EQ(0, HeaderCheckValue(Header.data(), 1));
}

TEST(BlockFormat, ExtendedTimeNibblesPutModificationFirst) {
  // TIME_MODIFIED picks the top nibble and TIME_ARCHIVED the lowest.
  EXPECT_EQ(0xCu, ExtTimeNibble(0xC000, TIME_MODIFIED));
  EXPECT_EQ(0x9u, ExtTimeNibble(0x0900, TIME_CREATED));
  EXPECT_EQ(0xBu, ExtTimeNibble(0x00B0, TIME_ACCESSED));
  EXPECT_EQ(0x8u, ExtTimeNibble(0x0008, TIME_ARCHIVED));
}
