#pragma once
// The seam between the header reader and the cipher: archives with encrypted headers store
// every block after the main header as 8 bytes of salt and an AES-128-CBC encrypted header,
// padded to 16 bytes. The reader calls the key set-up and the block decryption through this
// interface; the encryption layer installs the real one at start-up, tests install fakes.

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

// Installs the decryptor that readers use for encrypted headers (null: none, such headers then
// fail as if the password were wrong). Returns the previous one.
HeaderDecryptor* InstallHeaderDecryptor(HeaderDecryptor* Decryptor);
HeaderDecryptor* ActiveHeaderDecryptor();
