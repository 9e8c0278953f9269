#pragma once
// The key and IV of AES-128 from a password and an optional 8-byte salt: an iterated SHA-1
// over the password's UTF-16 bytes, the salt and a round counter.

#include "base/wide.h"
#include "crypt/aes128.h"
#include "crypt/key_cache.h"

#include <cstddef>
#include <cstdint>

constexpr uint32_t KDF_ROUNDS = 0x40000;
// Every IV_STEP rounds one IV byte is taken from a finished copy of the hash.
constexpr uint32_t IV_STEP = 0x4000;

// Converts a narrow password (the system's narrow code page) to UTF-16 with its terminator,
// writing at most Capacity units; true when it converted. The callers pass fs/charset's
// ToWide, which crypt/ cannot include.
using PasswordWidener = bool (*)(const char* Narrow, WideChar* Wide, size_t Capacity);

// The derivation itself, from at most MAX_PASSWORD_UNITS units (more are ignored). Salt is
// null or KDF_SALT_SIZE bytes; PreserveInput selects the SHA-1 form (see crypt/sha1.h).
void DeriveKeyFromUnits(const WideChar* Units, size_t UnitCount, const uint8_t* Salt,
                        bool PreserveInput, uint8_t Key[KDF_KEY_SIZE], uint8_t Iv[KDF_KEY_SIZE]);

// The key and IV for a narrow password, from the key cache or derived (and then cached).
// Only the first 127 bytes of Password count.
void ObtainKey(const char* Password, const uint8_t* Salt, bool PreserveInput, PasswordWidener Widen,
               uint8_t Key[KDF_KEY_SIZE], uint8_t Iv[KDF_KEY_SIZE]);

// Sets Decryptor up for a new CBC stream under Password and Salt. With an empty password,
// or OldVersion set (data of unpack versions below 29, whose cipher this program does not
// have), it returns at once and the decryptor keeps whatever key and chaining block it had.
void PrepareKey(AesDecryptor& Decryptor, const char* Password, const uint8_t* Salt,
                bool PreserveInput, bool OldVersion, PasswordWidener Widen);
