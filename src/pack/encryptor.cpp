/*
 * Encrypts buffers with AES in CBC mode and supplies the salts from which the keys are derived.
 * Encryptor's Begin turns the password and a salt into a key and an IV and loads them into
 * AesEncryptor, which then chooses between the AES-NI and the portable routine; both produce the
 * same bytes. The last ciphertext block is kept between calls, so a stream can be encrypted in
 * pieces, each a whole number of blocks. Begin has to run before the first piece of every stream.
 */
#include "pack/encryptor.h"

#include "base/byte_order.h"
#include "base/secure_wipe.h"
#include "crypt/aes_tables.h"
#include "crypt/cpu_features.h"
#include "pack/system_random.h"

#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

using aes_tables::SBOX;

// Cipher round tables: SubBytes then MixColumns, matrix column 0 (02 01 01 03).
constexpr auto TE = aes_tables::MakeRoundTables(SBOX, 0x02, 0x01, 0x01, 0x03);

// Row 0 is the lowest byte, which matches the little-endian loads: Byte(0x44332211, 1) is 0x22.
inline uint32_t Byte(uint32_t Word, int Row) {
  return (Word >> (8 * Row)) & 0xFF;
}

// Output column j of a round takes row r from input column j + r (ShiftRows).
#define AES_COLUMN(S0, S1, S2, S3, K)                                                              \
  (TE[0][Byte(S0, 0)] ^ TE[1][Byte(S1, 1)] ^ TE[2][Byte(S2, 2)] ^ TE[3][Byte(S3, 3)] ^ (K))
// The last AES round has no MixColumns, so it reads the plain S-box instead of the round tables.
#define AES_LAST(S0, S1, S2, S3, K)                                                                \
  ((uint32_t(SBOX[Byte(S0, 0)]) | (uint32_t(SBOX[Byte(S1, 1)]) << 8) |                             \
    (uint32_t(SBOX[Byte(S2, 2)]) << 16) | (uint32_t(SBOX[Byte(S3, 3)]) << 24)) ^                   \
   (K))

} // namespace

void AesCbcEncryptPortable(const AesRoundKeys RoundKeys, uint8_t Chain[AES_BLOCK_SIZE],
                           uint8_t* Blocks, size_t Count) {
  uint32_t K[AES_ROUNDS + 1][4];
  for (int R = 0; R <= AES_ROUNDS; R++)
    for (int C = 0; C < 4; C++)
      K[R][C] = ReadLe32(RoundKeys[R] + 4 * C);
  uint32_t V0 = ReadLe32(Chain), V1 = ReadLe32(Chain + 4), V2 = ReadLe32(Chain + 8),
           V3 = ReadLe32(Chain + 12);
  for (; Count != 0; Count--, Blocks += AES_BLOCK_SIZE) {
    // Joins two steps: the CBC XOR with the previous ciphertext block and the XOR with the first
    // round key.
    uint32_t S0 = ReadLe32(Blocks) ^ V0 ^ K[0][0], S1 = ReadLe32(Blocks + 4) ^ V1 ^ K[0][1],
             S2 = ReadLe32(Blocks + 8) ^ V2 ^ K[0][2], S3 = ReadLe32(Blocks + 12) ^ V3 ^ K[0][3];
    for (int R = 1; R < AES_ROUNDS; R++) {
      // Each new column reads all four old ones, so the results wait in T0 to T3 until the round
      // is complete.
      const uint32_t T0 = AES_COLUMN(S0, S1, S2, S3, K[R][0]);
      const uint32_t T1 = AES_COLUMN(S1, S2, S3, S0, K[R][1]);
      const uint32_t T2 = AES_COLUMN(S2, S3, S0, S1, K[R][2]);
      const uint32_t T3 = AES_COLUMN(S3, S0, S1, S2, K[R][3]);
      S0 = T0;
      S1 = T1;
      S2 = T2;
      S3 = T3;
    }
    // The ciphertext stays in V0 to V3 as the chain value for the next block.
    V0 = AES_LAST(S0, S1, S2, S3, K[AES_ROUNDS][0]);
    V1 = AES_LAST(S1, S2, S3, S0, K[AES_ROUNDS][1]);
    V2 = AES_LAST(S2, S3, S0, S1, K[AES_ROUNDS][2]);
    V3 = AES_LAST(S3, S0, S1, S2, K[AES_ROUNDS][3]);
    WriteLe32(Blocks, V0);
    WriteLe32(Blocks + 4, V1);
    WriteLe32(Blocks + 8, V2);
    WriteLe32(Blocks + 12, V3);
  }
  // Hands the last ciphertext block back, so the next call continues the same chain.
  WriteLe32(Chain, V0);
  WriteLe32(Chain + 4, V1);
  WriteLe32(Chain + 8, V2);
  WriteLe32(Chain + 12, V3);
  SecureWipe(K, sizeof K);
}

#undef AES_COLUMN
#undef AES_LAST

#if defined(__i386__) || defined(__x86_64__)

// The target attribute allows these instructions in this function alone, whatever the build's
// baseline. Call it only when the processor has AES-NI, as AesEncryptor checks; elsewhere it would
// stop on an illegal instruction.
__attribute__((target("aes,sse4.1"))) void AesCbcEncryptNi(const AesRoundKeys RoundKeys,
                                                           uint8_t Chain[AES_BLOCK_SIZE],
                                                           uint8_t* Blocks, size_t Count) {
  __m128i K[AES_ROUNDS + 1];
  for (int R = 0; R <= AES_ROUNDS; R++)
    K[R] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(RoundKeys[R]));
  __m128i State = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Chain));
  __m128i* P = reinterpret_cast<__m128i*>(Blocks);
  for (; Count != 0; Count--, P++) {
    State = _mm_xor_si128(_mm_xor_si128(_mm_loadu_si128(P), State), K[0]);
    for (int R = 1; R < AES_ROUNDS; R++)
      State = _mm_aesenc_si128(State, K[R]);
    State = _mm_aesenclast_si128(State, K[AES_ROUNDS]);
    _mm_storeu_si128(P, State);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(Chain), State);
  // Writes through a volatile pointer cannot be dropped as dead stores, so the round keys really
  // leave the stack.
  volatile uint8_t* Scrub = reinterpret_cast<volatile uint8_t*>(K);
  for (size_t I = 0; I < sizeof K; I++)
    Scrub[I] = 0;
}

#else

void AesCbcEncryptNi(const AesRoundKeys RoundKeys, uint8_t Chain[AES_BLOCK_SIZE], uint8_t* Blocks,
                     size_t Count) {
  AesCbcEncryptPortable(RoundKeys, Chain, Blocks, Count);
}

#endif

AesEncryptor::AesEncryptor() {
  memset(&Secrets, 0, sizeof Secrets);
}

AesEncryptor::~AesEncryptor() {
  SecureWipe(&Secrets, sizeof Secrets);
}

// Replaces the chain along with the key, so the next block starts a new stream.
void AesEncryptor::SetKey(const uint8_t Key[AES_KEY_SIZE], const uint8_t Iv[AES_BLOCK_SIZE]) {
  ExpandAesKey(Key, Secrets.RoundKeys);
  memcpy(Secrets.Chain, Iv, AES_BLOCK_SIZE);
}

// Returns the number of bytes encrypted and leaves a partial block at the end untouched: a Length
// of 40 gives 32. A null buffer gives 0.
size_t AesEncryptor::EncryptBlocks(uint8_t* Buffer, size_t Length) {
  const size_t Count = Buffer != nullptr ? Length / AES_BLOCK_SIZE : 0;
  if (Count == 0) return 0;
  if (CryptFeatures().HasAesNi)
    AesCbcEncryptNi(Secrets.RoundKeys, Secrets.Chain, Buffer, Count);
  else
    AesCbcEncryptPortable(Secrets.RoundKeys, Secrets.Chain, Buffer, Count);
  return Count * AES_BLOCK_SIZE;
}

Encryptor::Encryptor(const char* Text, SaltPolicy SaltRule, PasswordWidener Widener)
    : Policy(SaltRule), Widen(Widener) {
  Password.Assign(Text);
  // Drawn once here, so that every MakeSalt call under this policy hands out the same salt.
  if (Policy == SaltPolicy::PER_ARCHIVE)
    SaltsMade = FillSystemRandom(ArchiveSalt, sizeof ArchiveSalt);
}

void Encryptor::MakeSalt(uint8_t* Salt) {
  if (Policy == SaltPolicy::PER_ARCHIVE) {
    memcpy(Salt, ArchiveSalt, KDF_SALT_SIZE);
    return;
  }
  if (!FillSystemRandom(Salt, KDF_SALT_SIZE)) {
    memset(Salt, 0, KDF_SALT_SIZE);
    // MakeSalt returns nothing, so a failed draw is recorded here.
    SaltsMade = false;
  }
}

void Encryptor::Begin(const uint8_t* Salt, bool PreserveInput) {
  uint8_t Key[KDF_KEY_SIZE], Iv[KDF_KEY_SIZE];
  ObtainKey(Password, Salt, PreserveInput, Widen, Key, Iv);
  Cipher.SetKey(Key, Iv);
  // The cipher has its own expanded copy by now, so the key and IV need not stay on the stack.
  SecureWipe(Key, sizeof Key);
  SecureWipe(Iv, sizeof Iv);
}

void Encryptor::EncryptBlocks(uint8_t* Data, size_t Length) {
  (void)Cipher.EncryptBlocks(Data, Length);
}

void Encryptor::EncryptPadded(std::vector<uint8_t>& Data) {
  // Growing the vector may move its storage, so pointers into Data do not survive the call.
  Data.resize(size_t(PaddedSize(Data.size())), 0);
  (void)Cipher.EncryptBlocks(Data.data(), Data.size());
}
