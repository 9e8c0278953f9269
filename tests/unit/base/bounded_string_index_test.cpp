#include "base/bounded_string.h"

#include <cstdint>
#include <gtest/gtest.h>

// Indexing with the integer types call sites use; on 32-bit targets an int index used to be
// ambiguous between the buffer's subscript and the built-in one through its conversion.
TEST(BoundedStringIndex, EveryIntegerTypeIndexesTheBuffer) {
  PathBuffer Path("abc");
  const int Signed = 1;
  const size_t Unsigned = 2;
  const uint8_t Byte = 0;
  const int64_t Wide = 1;
  Path[Signed] = 'X';
  EXPECT_EQ('c', Path[Unsigned]);
  EXPECT_EQ('a', Path[Byte]);
  EXPECT_STREQ("aXc", Path);
  const PathBuffer& Const = Path;
  EXPECT_EQ('X', Const[Wide]);
  EXPECT_EQ(0, Const[3]);
}
