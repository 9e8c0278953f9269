#pragma once
// The seam between the header reader and the cipher: archives with encrypted headers store
// every block after the main header as 8 bytes of salt and an AES-128-CBC encrypted header,
// padded to 16 bytes. The reader calls the key set-up and the block decryption through this
// interface; the real cipher is built in and active unless another one is installed (tests
// install fakes).

#include "crypt/aes128.h"

#include <cstddef>
#include <cstdint>

class HeaderDecryptor {
public:
  virtual ~HeaderDecryptor() = default;
  // Derives the key and initial vector from the password and the header's 8-byte salt and
  // starts a new chain. PreserveInput selects the hash variant of encryption version 36 on.
  virtual void PrepareKey(const char* Password, const uint8_t* Salt, bool PreserveInput) = 0;
  // Decrypts Length / 16 whole blocks in place, continuing the chain; returns the bytes done.
  virtual size_t DecryptBlocks(uint8_t* Data, size_t Length) = 0;
};

// The built-in one: AES-128 under the key derivation of crypt/, the password widened by
// fs/charset's ToWide. Its key material is wiped with every other at the run's exit.
class AesHeaderDecryptor final : public HeaderDecryptor {
public:
  void PrepareKey(const char* Password, const uint8_t* Salt, bool PreserveInput) override;
  size_t DecryptBlocks(uint8_t* Data, size_t Length) override;

  AesDecryptor Decryptor;
};

// Installs the decryptor that readers use for encrypted headers; null puts the built-in one
// back. Returns the previous one (null for the built-in one).
HeaderDecryptor* InstallHeaderDecryptor(HeaderDecryptor* Decryptor);
// The installed decryptor, or the built-in one; never null.
HeaderDecryptor* ActiveHeaderDecryptor();
AesHeaderDecryptor& BuiltInHeaderDecryptor();
