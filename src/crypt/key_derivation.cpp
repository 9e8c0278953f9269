// The stub is built for size, which on i686 costs this file's loops a third of their speed
// (portable key derivation 18 against 11 ms, table AES 0.2 against 0.28 GB/s, under Wine).
// Before any include, so that the inline helpers are compiled the same way and inline.
#if defined(__OPTIMIZE_SIZE__) && !defined(__clang__)
#pragma GCC optimize("O2")
#endif

#include "crypt/key_derivation.h"

#include "base/secure_wipe.h"
#include "crypt/sha1.h"

#include <cassert>
#include <cstring>

namespace {

// The UTF-16 bytes of the longest password and the salt.
constexpr size_t MAX_BLOCK_SIZE = 2 * MAX_PASSWORD_UNITS + KDF_SALT_SIZE;

// A round's bytes are the password block and three counter bytes. When they fit in one
// SHA-1 block, no block is ever compressed from the password block itself, so both SHA-1
// forms are plain SHA-1 of the rounds' bytes one after another. This loop lays those bytes
// out in a buffer of several blocks and compresses them in batches, which takes the call and
// copy overhead of two updates per round out of the derivation (about a quarter of its time).
void DeriveShortBlock(const uint8_t* Block, size_t Size, uint32_t Words[5],
                      uint8_t Iv[KDF_KEY_SIZE]) {
  constexpr size_t BATCH = 16 * SHA1_BLOCK_SIZE;
  const Sha1CompressFunction Compress = ChooseSha1Compress();
  const size_t Step = Size + 3;
  uint32_t State[5];
  memcpy(State, SHA1_INITIAL_STATE, sizeof State);
  // A batch, the bytes of the round that crosses its end, and room for a fixed-size copy.
  uint8_t Buffer[BATCH + 2 * SHA1_BLOCK_SIZE];
  size_t Used = 0;
  for (uint32_t I = 0; I < KDF_ROUNDS; I++) {
    // A fixed-size copy is a few vector moves; the bytes past the round's own are
    // overwritten by the next round before they are compressed.
    uint8_t* P = Buffer + Used;
    memcpy(P, Block, SHA1_BLOCK_SIZE);
    P[Size] = uint8_t(I);
    P[Size + 1] = uint8_t(I >> 8);
    P[Size + 2] = uint8_t(I >> 16);
    Used += Step;
    const bool TakeIv = I % IV_STEP == 0;
    if (Used >= BATCH || TakeIv) {
      const size_t Whole = Used / SHA1_BLOCK_SIZE;
      if (Whole != 0) {
        Compress(State, Buffer, Whole, false);
        Used -= Whole * SHA1_BLOCK_SIZE;
        memmove(Buffer, Buffer + Whole * SHA1_BLOCK_SIZE, Used);
      }
    }
    if (TakeIv) {
      Sha1FinishRaw(State, Buffer, Used, uint64_t(I + 1) * Step, Words);
      Iv[I / IV_STEP] = uint8_t(Words[4]);
    }
  }
  const size_t Whole = Used / SHA1_BLOCK_SIZE;
  Compress(State, Buffer, Whole, false);
  Sha1FinishRaw(State, Buffer + Whole * SHA1_BLOCK_SIZE, Used - Whole * SHA1_BLOCK_SIZE,
                uint64_t(KDF_ROUNDS) * Step, Words);
  SecureWipe(State, sizeof State);
  SecureWipe(Buffer, sizeof Buffer);
}

void DeriveLongBlock(uint8_t* Block, size_t Size, bool PreserveInput, uint32_t Words[5],
                     uint8_t Iv[KDF_KEY_SIZE]) {
  Sha1 Hash(PreserveInput);
  for (uint32_t I = 0; I < KDF_ROUNDS; I++) {
    Hash.Update(Block, Size);
    uint8_t Counter[3] = {uint8_t(I), uint8_t(I >> 8), uint8_t(I >> 16)};
    Hash.Update(Counter, sizeof Counter);
    if (I % IV_STEP == 0) {
      Sha1 Copy(Hash);
      Copy.Finish(Words);
      Iv[I / IV_STEP] = uint8_t(Words[4]);
    }
  }
  Hash.Finish(Words);
}

} // namespace

void DeriveKeyFromUnits(const WideChar* Units, size_t UnitCount, const uint8_t* Salt,
                        bool PreserveInput, uint8_t Key[KDF_KEY_SIZE], uint8_t Iv[KDF_KEY_SIZE]) {
  if (UnitCount > MAX_PASSWORD_UNITS) UnitCount = MAX_PASSWORD_UNITS;
  // The variant hash writes into this block, and later rounds hash what it wrote.
  uint8_t Block[MAX_BLOCK_SIZE] = {};
  size_t Size = 0;
  for (size_t I = 0; I < UnitCount; I++) {
    Block[Size++] = uint8_t(Units[I]);
    Block[Size++] = uint8_t(Units[I] >> 8);
  }
  if (Salt != nullptr) {
    memcpy(Block + Size, Salt, KDF_SALT_SIZE);
    Size += KDF_SALT_SIZE;
  }

  uint32_t Words[5];
  if (Size + 3 <= SHA1_BLOCK_SIZE)
    DeriveShortBlock(Block, Size, Words, Iv);
  else
    DeriveLongBlock(Block, Size, PreserveInput, Words, Iv);
  for (int K = 0; K < 4; K++)
    for (int M = 0; M < 4; M++)
      Key[4 * K + M] = uint8_t(Words[K] >> (8 * M));
  SecureWipe(Words, sizeof Words);
  SecureWipe(Block, sizeof Block);
}

void ObtainKey(const char* Password, const uint8_t* Salt, bool PreserveInput, PasswordWidener Widen,
               uint8_t Key[KDF_KEY_SIZE], uint8_t Iv[KDF_KEY_SIZE]) {
  assert(Widen != nullptr);
  PasswordText Bounded(Password);
  if (!FindCachedKey(Bounded, Salt, PreserveInput, Key, Iv)) {
    WideChar Wide[MAX_PASSWORD_UNITS + 1] = {};
    // The buffer has room for any 127-byte password and its terminator; whatever a failed
    // conversion left in it is cut at unit 127.
    (void)Widen(Bounded, Wide, MAX_PASSWORD_UNITS + 1);
    Wide[MAX_PASSWORD_UNITS] = 0;
    DeriveKeyFromUnits(Wide, WideLength(Wide), Salt, PreserveInput, Key, Iv);
    StoreCachedKey(Bounded, Salt, PreserveInput, Key, Iv);
    SecureWipe(Wide, sizeof Wide);
  }
  SecureWipe(Bounded.Data(), PASSWORD_CAPACITY);
}

void PrepareKey(AesDecryptor& Decryptor, const char* Password, const uint8_t* Salt,
                bool PreserveInput, bool OldVersion, PasswordWidener Widen) {
  if (Password == nullptr || Password[0] == 0 || OldVersion) return;
  uint8_t Key[KDF_KEY_SIZE], Iv[KDF_KEY_SIZE];
  ObtainKey(Password, Salt, PreserveInput, Widen, Key, Iv);
  Decryptor.SetKey(Key, Iv);
  SecureWipe(Key, sizeof Key);
  SecureWipe(Iv, sizeof Iv);
}
