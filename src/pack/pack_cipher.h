#pragma once
// The seam between the archive writer and the encryption side. One cipher object serves the
// headers of an archive with encrypted headers, another (or the same) the data of encrypted
// entries; each header or entry starts a new AES-128-CBC chain from its salt.

#include <cstddef>
#include <cstdint>

class PackCipher {
public:
  virtual ~PackCipher() = default;
  // Fills the 8-byte salt of the next header or entry.
  virtual void MakeSalt(uint8_t* Salt) = 0;
  // Starts a new chain with the key and initial vector of the password and Salt.
  // PreserveInput selects the hash variant of version 36 on.
  virtual void Begin(const uint8_t* Salt, bool PreserveInput) = 0;
  // Encrypts Length bytes (a multiple of 16) in place, continuing the chain.
  virtual void EncryptBlocks(uint8_t* Data, size_t Length) = 0;
};
