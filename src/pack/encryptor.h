#pragma once
// The encryption side: AES-128 CBC encryption under the same key derivation the extractor
// uses, so that whatever is written here, long passwords included, decrypts there.

#include "crypt/aes128.h"
#include "crypt/key_derivation.h"
#include "crypt/password.h"
#include "pack/pack_cipher.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Encrypts Count blocks in place in CBC mode: C = Encrypt(P ^ Chain), then Chain = C.
// The accelerated form exists only where CryptFeatures().HasAesNi is set; both give
// identical results.
void AesCbcEncryptPortable(const AesRoundKeys RoundKeys, uint8_t Chain[AES_BLOCK_SIZE],
                           uint8_t* Blocks, size_t Count);
void AesCbcEncryptNi(const AesRoundKeys RoundKeys, uint8_t Chain[AES_BLOCK_SIZE], uint8_t* Blocks,
                     size_t Count);

// One CBC encryption stream, the mirror of AesDecryptor.
class AesEncryptor {
public:
  AesEncryptor();
  ~AesEncryptor();
  AesEncryptor(const AesEncryptor&) = delete;
  AesEncryptor& operator=(const AesEncryptor&) = delete;

  void SetKey(const uint8_t Key[AES_KEY_SIZE], const uint8_t Iv[AES_BLOCK_SIZE]);
  // Encrypts Length / 16 whole blocks in place, continuing the chain; a remainder is not
  // touched. Returns the number of bytes processed.
  size_t EncryptBlocks(uint8_t* Buffer, size_t Length);

private:
  struct KeyState {
    alignas(16) AesRoundKeys RoundKeys;
    uint8_t Chain[AES_BLOCK_SIZE];
  };
  WipeOnExit Guard{&Secrets, sizeof Secrets};
  KeyState Secrets;
};

// How often a new salt, and so a new key derivation, is made. Each derivation costs the
// writer, and every reader of the archive, 0x40000 SHA-1 updates.
enum class SaltPolicy {
  // One salt per encryptor: one derivation for the whole archive. Streams then share key
  // and IV, so encrypted streams that begin with the same bytes begin with the same blocks.
  PER_ARCHIVE,
  // A fresh salt for every header or entry: no two streams share key and IV.
  PER_STREAM,
};

// The cipher the archive writer uses (pack/pack_cipher.h).
class Encryptor : public PackCipher {
public:
  // Widen is fs/charset's ToWide. A salt that PER_ARCHIVE shares is made here.
  Encryptor(const char* Password, SaltPolicy Policy, PasswordWidener Widen);

  // False when the system's random source gave no salt; nothing may then be written.
  [[nodiscard]] bool Valid() const { return SaltsMade; }

  // A PER_STREAM salt comes from the system's random source; if that fails, Valid() turns
  // false and the salt is left zero.
  void MakeSalt(uint8_t* Salt) override;
  void Begin(const uint8_t* Salt, bool PreserveInput) override;
  void EncryptBlocks(uint8_t* Data, size_t Length) override;

  // Pads Data with zero bytes to a multiple of 16 and encrypts all of it, continuing the
  // chain: a whole header or packed area after Begin.
  void EncryptPadded(std::vector<uint8_t>& Data);

private:
  PasswordBuffer Password;
  SaltPolicy Policy;
  PasswordWidener Widen;
  uint8_t ArchiveSalt[KDF_SALT_SIZE] = {};
  bool SaltsMade = true;
  AesEncryptor Cipher;
};

// Size rounded up to whole cipher blocks: the packed size of encrypted data of Size bytes.
constexpr uint64_t PaddedSize(uint64_t Size) {
  return (Size + 15) & ~uint64_t(15);
}
