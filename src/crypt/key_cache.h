#pragma once
// The four most recently derived keys. A derivation costs 0x40000 SHA-1 updates, so archives
// whose headers and entries share password and salt derive each key once. One global table,
// replaced in round-robin order whatever the use of its slots.

#include "crypt/password.h"

#include <cstddef>
#include <cstdint>

constexpr size_t KEY_CACHE_SLOTS = 4;
constexpr size_t KDF_SALT_SIZE = 8;
constexpr size_t KDF_KEY_SIZE = 16;

struct KeyCacheEntry {
  char Password[PASSWORD_CAPACITY] = {}; // empty: the slot was never filled
  bool HasSalt = false;
  uint8_t Salt[KDF_SALT_SIZE] = {};
  bool PreserveInput = false;
  uint8_t Key[KDF_KEY_SIZE] = {};
  uint8_t Iv[KDF_KEY_SIZE] = {};
};

struct KeyCache {
  KeyCacheEntry Slots[KEY_CACHE_SLOTS];
  size_t NextSlot = 0;
};

KeyCache& GlobalKeyCache();

// Slot 0 first: the entry with this password (byte for byte), the same salt or both without
// one, and the same variant. Copies its key and IV and returns true on a match.
[[nodiscard]] bool FindCachedKey(const char* Password, const uint8_t* Salt, bool PreserveInput,
                                 uint8_t Key[KDF_KEY_SIZE], uint8_t Iv[KDF_KEY_SIZE]);

// Replaces slot NextSlot and moves NextSlot on.
void StoreCachedKey(const char* Password, const uint8_t* Salt, bool PreserveInput,
                    const uint8_t Key[KDF_KEY_SIZE], const uint8_t Iv[KDF_KEY_SIZE]);

// Fills every slot with zeros and starts again at slot 0.
void WipeKeyCache();
