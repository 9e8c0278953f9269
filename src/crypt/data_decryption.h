#pragma once
// The decryption state of a data pipeline: the decryptor and the unpack version it was set up
// for. The pipeline (extract/data_pipe) embeds one and decrypts every packed chunk it reads
// while Active().

#include "crypt/aes128.h"
#include "crypt/key_derivation.h"

#include <cstddef>
#include <cstdint>

// The first unpack version whose data uses this program's cipher.
constexpr uint32_t FIRST_AES_VERSION = 29;
// From this unpack version on, keys are derived with plain SHA-1 (PreserveInput set).
constexpr uint32_t PRESERVE_INPUT_VERSION = 36;

struct DataDecryption {
  AesDecryptor Decryptor;
  uint32_t Version = 0; // 0: the data is not decrypted

  [[nodiscard]] bool Active() const { return Version != 0; }
};

// Switches decryption on for the next data: Version is the entry's or sub-block's unpack
// version when it is encrypted, 0 when it is not; Salt is null when the header has none.
// Decryption stays off with an empty password. Data marked encrypted with a version below 29
// is decrypted under no key at all (the decryptor is cleared), so it fails its CRC check
// without ever depending on an earlier entry's key.
void SetDecryption(DataDecryption& State, uint32_t Version, const char* Password,
                   const uint8_t* Salt, bool PreserveInput, PasswordWidener Widen);

// Size rounded up to whole cipher blocks: what a decrypting read must fetch and have room for.
constexpr size_t RoundUpToAesBlock(size_t Size) {
  return (Size + AES_BLOCK_SIZE - 1) & ~(AES_BLOCK_SIZE - 1);
}
