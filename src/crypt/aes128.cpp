#include "crypt/aes128.h"

#include <cstring>

#include "base/byte_order.h"
#include "base/secure_wipe.h"
#include "crypt/aes_tables.h"
#include "crypt/cpu_features.h"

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

inline uint32_t Byte(uint32_t Word, int Row) { return (Word >> (8 * Row)) & 0xFF; }

// Output column j of an inverse round takes row r from input column j - r (InvShiftRows).
#define AES_INV_COLUMN(S0, S1, S2, S3, K)                                                        \
  (TD[0][Byte(S0, 0)] ^ TD[1][Byte(S3, 1)] ^ TD[2][Byte(S2, 2)] ^ TD[3][Byte(S1, 3)] ^ (K))
#define AES_INV_LAST(S0, S1, S2, S3, K)                                                          \
  ((uint32_t(INVERSE_SBOX[Byte(S0, 0)]) | (uint32_t(INVERSE_SBOX[Byte(S3, 1)]) << 8) |            \
    (uint32_t(INVERSE_SBOX[Byte(S2, 2)]) << 16) | (uint32_t(INVERSE_SBOX[Byte(S1, 3)]) << 24)) ^  \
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
    if (R != 0 && R != AES_ROUNDS)
      InvMixColumns(DecryptKeys[R]);
  }
  SecureWipe(Forward, sizeof Forward);
}

void AesCbcDecryptPortable(const AesRoundKeys DecryptKeys, uint8_t Chain[AES_BLOCK_SIZE],
                           uint8_t* Blocks, size_t Count) {
  uint32_t K[AES_ROUNDS + 1][4];
  for (int R = 0; R <= AES_ROUNDS; R++)
    for (int C = 0; C < 4; C++)
      K[R][C] = ReadLe32(DecryptKeys[R] + 4 * C);
  uint32_t V0 = ReadLe32(Chain), V1 = ReadLe32(Chain + 4), V2 = ReadLe32(Chain + 8),
           V3 = ReadLe32(Chain + 12);
  for (; Count != 0; Count--, Blocks += AES_BLOCK_SIZE) {
    const uint32_t C0 = ReadLe32(Blocks), C1 = ReadLe32(Blocks + 4), C2 = ReadLe32(Blocks + 8),
                   C3 = ReadLe32(Blocks + 12);
    uint32_t S0 = C0 ^ K[0][0], S1 = C1 ^ K[0][1], S2 = C2 ^ K[0][2], S3 = C3 ^ K[0][3];
    for (int R = 1; R < AES_ROUNDS; R++) {
      const uint32_t T0 = AES_INV_COLUMN(S0, S1, S2, S3, K[R][0]);
      const uint32_t T1 = AES_INV_COLUMN(S1, S2, S3, S0, K[R][1]);
      const uint32_t T2 = AES_INV_COLUMN(S2, S3, S0, S1, K[R][2]);
      const uint32_t T3 = AES_INV_COLUMN(S3, S0, S1, S2, K[R][3]);
      S0 = T0;
      S1 = T1;
      S2 = T2;
      S3 = T3;
    }
    WriteLe32(Blocks, AES_INV_LAST(S0, S1, S2, S3, K[AES_ROUNDS][0]) ^ V0);
    WriteLe32(Blocks + 4, AES_INV_LAST(S1, S2, S3, S0, K[AES_ROUNDS][1]) ^ V1);
    WriteLe32(Blocks + 8, AES_INV_LAST(S2, S3, S0, S1, K[AES_ROUNDS][2]) ^ V2);
    WriteLe32(Blocks + 12, AES_INV_LAST(S3, S0, S1, S2, K[AES_ROUNDS][3]) ^ V3);
    V0 = C0;
    V1 = C1;
    V2 = C2;
    V3 = C3;
  }
  WriteLe32(Chain, V0);
  WriteLe32(Chain + 4, V1);
  WriteLe32(Chain + 8, V2);
  WriteLe32(Chain + 12, V3);
  SecureWipe(K, sizeof K);
}

#undef AES_INV_COLUMN
#undef AES_INV_LAST

AesDecryptor::AesDecryptor() { memset(&Secrets, 0, sizeof Secrets); }

AesDecryptor::~AesDecryptor() { SecureWipe(&Secrets, sizeof Secrets); }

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
  if (Buffer == nullptr)
    return 0;
  const size_t Count = Length / AES_BLOCK_SIZE;
  if (Count == 0)
    return 0;
  if (CryptFeatures().HasAesNi)
    AesCbcDecryptNi(Secrets.RoundKeys, Secrets.Chain, Buffer, Count);
  else
    AesCbcDecryptPortable(Secrets.RoundKeys, Secrets.Chain, Buffer, Count);
  return Count * AES_BLOCK_SIZE;
}
