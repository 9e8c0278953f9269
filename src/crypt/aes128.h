#pragma once
// AES-128 (FIPS 197) decryption with the equivalent inverse cipher, in CBC mode.

#include "crypt/wipe_registry.h"

#include <cstddef>
#include <cstdint>

constexpr size_t AES_BLOCK_SIZE = 16;
constexpr size_t AES_KEY_SIZE = 16;
constexpr int AES_ROUNDS = 10;

using AesRoundKeys = uint8_t[AES_ROUNDS + 1][AES_BLOCK_SIZE];

// The key expansion: round key r is RoundKeys[r], in the cipher's byte order.
void ExpandAesKey(const uint8_t Key[AES_KEY_SIZE], AesRoundKeys RoundKeys);

// The round keys of the equivalent inverse cipher, in the order decryption uses them: round
// key 10, then round keys 9 to 1 through InvMixColumns, then round key 0.
void MakeDecryptionKeys(const uint8_t Key[AES_KEY_SIZE], AesRoundKeys DecryptKeys);

// Decrypts Count 16-byte blocks in place in CBC mode: P = Decrypt(C) ^ Chain, then Chain = C.
// The accelerated form exists only where CryptFeatures().HasAesNi is set; both give identical
// results.
void AesCbcDecryptPortable(const AesRoundKeys DecryptKeys, uint8_t Chain[AES_BLOCK_SIZE],
                           uint8_t* Blocks, size_t Count);
void AesCbcDecryptNi(const AesRoundKeys DecryptKeys, uint8_t Chain[AES_BLOCK_SIZE], uint8_t* Blocks,
                     size_t Count);

// One CBC decryption stream: the archive reader holds one for headers, the data pipeline one
// for data. Usable after its first SetKey; the chaining block persists between calls, so
// consecutive calls continue one stream until the next SetKey.
class AesDecryptor {
public:
  AesDecryptor();
  ~AesDecryptor();
  AesDecryptor(const AesDecryptor&) = delete;
  AesDecryptor& operator=(const AesDecryptor&) = delete;

  // Sets up the round keys for Key and the chaining block to Iv.
  void SetKey(const uint8_t Key[AES_KEY_SIZE], const uint8_t Iv[AES_BLOCK_SIZE]);
  // Wipes the key: the decryptor is as it was before its first SetKey.
  void Clear();
  [[nodiscard]] bool HasKey() const { return KeySet; }

  // Decrypts Length / 16 whole blocks of Buffer in place; a remainder is not touched.
  // Returns the number of bytes processed (0 for a null buffer).
  size_t DecryptBlocks(uint8_t* Buffer, size_t Length);

  const uint8_t* Key() const { return Secrets.Key; }
  const uint8_t* Iv() const { return Secrets.Iv; }
  const uint8_t* ChainingBlock() const { return Secrets.Chain; }
  const AesRoundKeys& RoundKeys() const { return Secrets.RoundKeys; }

private:
  struct KeyState {
    alignas(16) AesRoundKeys RoundKeys;
    uint8_t Chain[AES_BLOCK_SIZE];
    uint8_t Key[AES_KEY_SIZE];
    uint8_t Iv[AES_BLOCK_SIZE];
  };
  WipeOnExit Guard{&Secrets, sizeof Secrets};
  KeyState Secrets;
  bool KeySet = false;
};

inline size_t DecryptBlocks(AesDecryptor& Decryptor, uint8_t* Buffer, size_t Length) {
  return Decryptor.DecryptBlocks(Buffer, Length);
}
