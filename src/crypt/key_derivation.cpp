#include "crypt/key_derivation.h"

#include <cassert>
#include <cstring>

#include "base/secure_wipe.h"
#include "crypt/sha1.h"

namespace {

// The UTF-16 bytes of the longest password and the salt.
constexpr size_t MAX_BLOCK_SIZE = 2 * MAX_PASSWORD_UNITS + KDF_SALT_SIZE;

} // namespace

void DeriveKeyFromUnits(const WideChar* Units, size_t UnitCount, const uint8_t* Salt,
                        bool PreserveInput, uint8_t Key[KDF_KEY_SIZE], uint8_t Iv[KDF_KEY_SIZE]) {
  if (UnitCount > MAX_PASSWORD_UNITS)
    UnitCount = MAX_PASSWORD_UNITS;
  // The variant hash writes into this block, and later rounds hash what it wrote.
  uint8_t Block[MAX_BLOCK_SIZE];
  size_t Size = 0;
  for (size_t I = 0; I < UnitCount; I++) {
    Block[Size++] = uint8_t(Units[I]);
    Block[Size++] = uint8_t(Units[I] >> 8);
  }
  if (Salt != nullptr) {
    memcpy(Block + Size, Salt, KDF_SALT_SIZE);
    Size += KDF_SALT_SIZE;
  }

  Sha1 Hash(PreserveInput);
  for (uint32_t I = 0; I < KDF_ROUNDS; I++) {
    Hash.Update(Block, Size);
    uint8_t Counter[3] = {uint8_t(I), uint8_t(I >> 8), uint8_t(I >> 16)};
    Hash.Update(Counter, sizeof Counter);
    if (I % IV_STEP == 0) {
      Sha1 Copy(Hash);
      uint32_t Words[5];
      Copy.Finish(Words);
      Iv[I / IV_STEP] = uint8_t(Words[4]);
      SecureWipe(Words, sizeof Words);
    }
  }
  uint32_t Words[5];
  Hash.Finish(Words);
  for (int K = 0; K < 4; K++)
    for (int M = 0; M < 4; M++)
      Key[4 * K + M] = uint8_t(Words[K] >> (8 * M));
  SecureWipe(Words, sizeof Words);
  SecureWipe(Block, sizeof Block);
}

void ObtainKey(const char* Password, const uint8_t* Salt, bool PreserveInput,
               PasswordWidener Widen, uint8_t Key[KDF_KEY_SIZE], uint8_t Iv[KDF_KEY_SIZE]) {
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
  if (Password == nullptr || Password[0] == 0 || OldVersion)
    return;
  uint8_t Key[KDF_KEY_SIZE], Iv[KDF_KEY_SIZE];
  ObtainKey(Password, Salt, PreserveInput, Widen, Key, Iv);
  Decryptor.SetKey(Key, Iv);
  SecureWipe(Key, sizeof Key);
  SecureWipe(Iv, sizeof Iv);
}
