// The stub is built for size, which on i686 costs this file's loops a third of their speed
// (portable key derivation 18 against 11 ms, table AES 0.2 against 0.28 GB/s, under Wine).
// Before any include, so that the inline helpers are compiled the same way and inline.
#if defined(__OPTIMIZE_SIZE__) && !defined(__clang__)
#pragma GCC optimize("O2")
#endif

#include "crypt/aes128.h"

#include "base/byte_order.h"
#include "base/secure_wipe.h"
#include "crypt/aes_tables.h"
#include "crypt/cpu_features.h"

#include <cstring>

namespace {

using aes_tables::INVERSE_SBOX;
using aes_tables::Multiply;
using aes_tables::SBOX;

// Inverse cipher round tables: InvSubBytes then InvMixColumns, matrix column 0 (0E 09 0D 0B).
constexpr auto TD = aes_tables::MakeRoundTables(INVERSE_SBOX, 0x0E, 0x09, 0x0D, 0x0B);

void InvMixColumns(uint8_t Block[AES_BLOCK_SIZE]) {
  for (int C = 0; C < 4; C++) {
    uint8_t* A = Block + 4 * C;
    const uint8_t A0 = A[0], A1 = A[1], A2 = A[2], A3 = A[3];
    A[0] = uint8_t(Multiply(A0, 14) ^ Multiply(A1, 11) ^ Multiply(A2, 13) ^ Multiply(A3, 9));
    A[1] = uint8_t(Multiply(A0, 9) ^ Multiply(A1, 14) ^ Multiply(A2, 11) ^ Multiply(A3, 13));
    A[2] = uint8_t(Multiply(A0, 13) ^ Multiply(A1, 9) ^ Multiply(A2, 14) ^ Multiply(A3, 11));
    A[3] = uint8_t(Multiply(A0, 11) ^ Multiply(A1, 13) ^ Multiply(A2, 9) ^ Multiply(A3, 14));
  }
}

inline uint32_t Byte(uint32_t Word, int Row) {
  return (Word >> (8 * Row)) & 0xFF;
}

// Output column j of an inverse round takes row r from input column j - r (InvShiftRows).
#define AES_INV_COLUMN(S0, S1, S2, S3, K)                                                          \
  (TD[0][Byte(S0, 0)] ^ TD[1][Byte(S3, 1)] ^ TD[2][Byte(S2, 2)] ^ TD[3][Byte(S1, 3)] ^ (K))
#define AES_INV_LAST(S0, S1, S2, S3, K)                                                            \
  ((uint32_t(INVERSE_SBOX[Byte(S0, 0)]) | (uint32_t(INVERSE_SBOX[Byte(S3, 1)]) << 8) |             \
    (uint32_t(INVERSE_SBOX[Byte(S2, 2)]) << 16) | (uint32_t(INVERSE_SBOX[Byte(S1, 3)]) << 24)) ^   \
   (K))

} // namespace

void ExpandAesKey(const uint8_t Key[AES_KEY_SIZE], AesRoundKeys RoundKeys) {
  memcpy(RoundKeys[0], Key, AES_KEY_SIZE);
  uint8_t Rcon = 1;
  for (int R = 1; R <= AES_ROUNDS; R++) {
    const uint8_t* Prev = RoundKeys[R - 1];
    uint8_t* Next = RoundKeys[R];
    // RotWord, SubWord and the round constant on the last word of the previous round key.
    const uint8_t T[4] = {uint8_t(SBOX[Prev[13]] ^ Rcon), SBOX[Prev[14]], SBOX[Prev[15]],
                          SBOX[Prev[12]]};
    for (int I = 0; I < 4; I++)
      Next[I] = uint8_t(Prev[I] ^ T[I]);
    for (int I = 4; I < 16; I++)
      Next[I] = uint8_t(Prev[I] ^ Next[I - 4]);
    Rcon = aes_tables::Times2(Rcon);
  }
}

void MakeDecryptionKeys(const uint8_t Key[AES_KEY_SIZE], AesRoundKeys DecryptKeys) {
  alignas(16) AesRoundKeys Forward;
  ExpandAesKey(Key, Forward);
  for (int R = 0; R <= AES_ROUNDS; R++) {
    memcpy(DecryptKeys[R], Forward[AES_ROUNDS - R], AES_BLOCK_SIZE);
    if (R != 0 && R != AES_ROUNDS) InvMixColumns(DecryptKeys[R]);
  }
  SecureWipe(Forward, sizeof Forward);
}

// One inverse round over a column set S into T.
#define AES_INV_ROUND(S, T, R)                                                                     \
  do {                                                                                             \
    T[0] = AES_INV_COLUMN(S[0], S[1], S[2], S[3], K[R][0]);                                        \
    T[1] = AES_INV_COLUMN(S[1], S[2], S[3], S[0], K[R][1]);                                        \
    T[2] = AES_INV_COLUMN(S[2], S[3], S[0], S[1], K[R][2]);                                        \
    T[3] = AES_INV_COLUMN(S[3], S[0], S[1], S[2], K[R][3]);                                        \
  } while (0)
// The last round, the chaining XOR and the store.
#define AES_INV_FINISH(S, V, Out)                                                                  \
  do {                                                                                             \
    WriteLe32(Out, AES_INV_LAST(S[0], S[1], S[2], S[3], K[AES_ROUNDS][0]) ^ V[0]);                 \
    WriteLe32(Out + 4, AES_INV_LAST(S[1], S[2], S[3], S[0], K[AES_ROUNDS][1]) ^ V[1]);             \
    WriteLe32(Out + 8, AES_INV_LAST(S[2], S[3], S[0], S[1], K[AES_ROUNDS][2]) ^ V[2]);             \
    WriteLe32(Out + 12, AES_INV_LAST(S[3], S[0], S[1], S[2], K[AES_ROUNDS][3]) ^ V[3]);            \
  } while (0)

void AesCbcDecryptPortable(const AesRoundKeys DecryptKeys, uint8_t Chain[AES_BLOCK_SIZE],
                           uint8_t* Blocks, size_t Count) {
  uint32_t K[AES_ROUNDS + 1][4];
  for (int R = 0; R <= AES_ROUNDS; R++)
    for (int C = 0; C < 4; C++)
      K[R][C] = ReadLe32(DecryptKeys[R] + 4 * C);
  uint32_t V[4], C[4], D[4], S[4], T[4], X[4], Y[4];
  for (int I = 0; I < 4; I++)
    V[I] = ReadLe32(Chain + 4 * I);
  // Blocks do not depend on each other when decrypting, so two at a time give the processor
  // two independent chains of table lookups: 1.5x the speed of one at a time (bench/micro,
  // crypt_aes).
  for (; Count >= 2; Count -= 2, Blocks += 2 * AES_BLOCK_SIZE) {
    for (int I = 0; I < 4; I++) {
      C[I] = ReadLe32(Blocks + 4 * I);
      D[I] = ReadLe32(Blocks + AES_BLOCK_SIZE + 4 * I);
      S[I] = C[I] ^ K[0][I];
      X[I] = D[I] ^ K[0][I];
    }
    for (int R = 1; R < AES_ROUNDS; R += 2) {
      AES_INV_ROUND(S, T, R);
      AES_INV_ROUND(X, Y, R);
      if (R + 1 == AES_ROUNDS) {
        AES_INV_FINISH(T, V, Blocks);
        AES_INV_FINISH(Y, C, Blocks + AES_BLOCK_SIZE);
        break;
      }
      AES_INV_ROUND(T, S, R + 1);
      AES_INV_ROUND(Y, X, R + 1);
    }
    for (int I = 0; I < 4; I++)
      V[I] = D[I];
  }
  if (Count != 0) {
    for (int I = 0; I < 4; I++) {
      C[I] = ReadLe32(Blocks + 4 * I);
      S[I] = C[I] ^ K[0][I];
    }
    for (int R = 1; R < AES_ROUNDS; R += 2) {
      AES_INV_ROUND(S, T, R);
      if (R + 1 == AES_ROUNDS) break;
      AES_INV_ROUND(T, S, R + 1);
    }
    AES_INV_FINISH(T, V, Blocks);
    for (int I = 0; I < 4; I++)
      V[I] = C[I];
  }
  for (int I = 0; I < 4; I++)
    WriteLe32(Chain + 4 * I, V[I]);
  SecureWipe(K, sizeof K);
}

#undef AES_INV_ROUND
#undef AES_INV_FINISH
#undef AES_INV_COLUMN
#undef AES_INV_LAST

AesDecryptor::AesDecryptor() {
  memset(&Secrets, 0, sizeof Secrets);
}

AesDecryptor::~AesDecryptor() {
  SecureWipe(&Secrets, sizeof Secrets);
}

void AesDecryptor::SetKey(const uint8_t Key[AES_KEY_SIZE], const uint8_t Iv[AES_BLOCK_SIZE]) {
  MakeDecryptionKeys(Key, Secrets.RoundKeys);
  memcpy(Secrets.Chain, Iv, AES_BLOCK_SIZE);
  memcpy(Secrets.Key, Key, AES_KEY_SIZE);
  memcpy(Secrets.Iv, Iv, AES_BLOCK_SIZE);
  KeySet = true;
}

void AesDecryptor::Clear() {
  SecureWipe(&Secrets, sizeof Secrets);
  KeySet = false;
}

size_t AesDecryptor::DecryptBlocks(uint8_t* Buffer, size_t Length) {
  if (Buffer == nullptr) return 0;
  const size_t Count = Length / AES_BLOCK_SIZE;
  if (Count == 0) return 0;
  if (CryptFeatures().HasAesNi)
    AesCbcDecryptNi(Secrets.RoundKeys, Secrets.Chain, Buffer, Count);
  else
    AesCbcDecryptPortable(Secrets.RoundKeys, Secrets.Chain, Buffer, Count);
  return Count * AES_BLOCK_SIZE;
}
