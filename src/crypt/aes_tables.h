#pragma once
// The AES tables, computed by the compiler from the field arithmetic of FIPS 197 so that no
// table is typed in by hand. A table lands in the image only where a file uses it.
//
// The round tables work on columns held as 32-bit words with row 0 in the low byte (a column
// loaded low byte first): entry x of table r is the contribution of byte x in row r to a whole
// output column.

#include <array>
#include <cstdint>

namespace aes_tables {

constexpr uint8_t Times2(uint8_t X) {
  return uint8_t((X << 1) ^ ((X & 0x80) ? 0x1B : 0));
}

constexpr uint8_t Multiply(uint8_t A, uint8_t B) {
  uint8_t Product = 0;
  for (; B != 0; B >>= 1, A = Times2(A))
    if (B & 1) Product ^= A;
  return Product;
}

constexpr uint8_t RotateByte(uint8_t X, int N) {
  return uint8_t((X << N) | (X >> (8 - N)));
}

constexpr std::array<uint8_t, 256> MakeSbox() {
  // Walks the field by the generator 3: P runs through every non-zero element and Q is its
  // inverse (Q is divided by 3 as P is multiplied). Then the affine transformation.
  std::array<uint8_t, 256> Box{};
  uint8_t P = 1, Q = 1;
  do {
    P = uint8_t(P ^ Times2(P));
    Q = uint8_t(Q ^ (Q << 1));
    Q = uint8_t(Q ^ (Q << 2));
    Q = uint8_t(Q ^ (Q << 4));
    if (Q & 0x80) Q ^= 0x09;
    Box[P] = uint8_t(Q ^ RotateByte(Q, 1) ^ RotateByte(Q, 2) ^ RotateByte(Q, 3) ^ RotateByte(Q, 4) ^
                     0x63);
  } while (P != 1);
  Box[0] = 0x63;
  return Box;
}

constexpr std::array<uint8_t, 256> Invert(const std::array<uint8_t, 256>& Box) {
  std::array<uint8_t, 256> Inverse{};
  for (int X = 0; X < 256; X++)
    Inverse[Box[X]] = uint8_t(X);
  return Inverse;
}

constexpr uint32_t Rotate(uint32_t V, int N) {
  return (V << N) | (V >> (32 - N));
}

// Table r for a mixing matrix whose column 0 is (C0, C1, C2, C3): later columns are the same
// coefficients rotated down one row each.
constexpr std::array<std::array<uint32_t, 256>, 4>
MakeRoundTables(const std::array<uint8_t, 256>& Box, uint8_t C0, uint8_t C1, uint8_t C2,
                uint8_t C3) {
  std::array<std::array<uint32_t, 256>, 4> Tables{};
  for (int X = 0; X < 256; X++) {
    const uint8_t S = Box[X];
    const uint32_t Column = uint32_t(Multiply(S, C0)) | (uint32_t(Multiply(S, C1)) << 8) |
                            (uint32_t(Multiply(S, C2)) << 16) | (uint32_t(Multiply(S, C3)) << 24);
    for (int R = 0; R < 4; R++)
      Tables[R][X] = R == 0 ? Column : Rotate(Column, 8 * R);
  }
  return Tables;
}

inline constexpr std::array<uint8_t, 256> SBOX = MakeSbox();
inline constexpr std::array<uint8_t, 256> INVERSE_SBOX = Invert(SBOX);

} // namespace aes_tables
