/*
 * Keeps one program-wide choice of header cipher: a borrowed pointer that, while not null,
 * overrides a static AES object.
 */
#include "archive/header_crypto.h"

#include "crypt/key_derivation.h"
#include "fs/charset.h"

namespace {
AesHeaderDecryptor BuiltIn;
HeaderDecryptor* Installed = nullptr;
} // namespace

void AesHeaderDecryptor::PrepareKey(const char* Password, const uint8_t* Salt, bool PreserveInput) {
  // Headers are never of the versions before this cipher.
  ::PrepareKey(Decryptor, Password, Salt, PreserveInput, false, ToWide);
}

size_t AesHeaderDecryptor::DecryptBlocks(uint8_t* Data, size_t Length) {
  return Decryptor.DecryptBlocks(Data, Length);
}

// The caller keeps ownership, so Decryptor must outlive its installation; passing the returned
// value back restores the earlier state, null included.
HeaderDecryptor* InstallHeaderDecryptor(HeaderDecryptor* Decryptor) {
  HeaderDecryptor* Previous = Installed;
  Installed = Decryptor;
  return Previous;
}

HeaderDecryptor* ActiveHeaderDecryptor() {
  return Installed != nullptr ? Installed : &BuiltIn;
}

AesHeaderDecryptor& BuiltInHeaderDecryptor() {
  return BuiltIn;
}
