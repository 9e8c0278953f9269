/*
 * Finds derived keys in one global table by password, salt and variant, and overwrites its slots
 * in turn as new keys are stored.
 */
#include "crypt/key_cache.h"

#include "base/secure_wipe.h"

#include <cstring>

namespace {
KeyCache TheKeyCache;
}

KeyCache& GlobalKeyCache() {
  return TheKeyCache;
}

bool FindCachedKey(const char* Password, const uint8_t* Salt, bool PreserveInput,
                   uint8_t Key[KDF_KEY_SIZE], uint8_t Iv[KDF_KEY_SIZE]) {
  for (const KeyCacheEntry& Entry : TheKeyCache.Slots) {
    if (strncmp(Entry.Password, Password, PASSWORD_CAPACITY) != 0) continue;
    // Salt presence is compared before the bytes, so an entry without salt never matches an
    // all-zero salt.
    if (Entry.HasSalt != (Salt != nullptr) || Entry.PreserveInput != PreserveInput) continue;
    if (Salt != nullptr && memcmp(Entry.Salt, Salt, KDF_SALT_SIZE) != 0) continue;
    memcpy(Key, Entry.Key, KDF_KEY_SIZE);
    memcpy(Iv, Entry.Iv, KDF_KEY_SIZE);
    return true;
  }
  return false;
}

void StoreCachedKey(const char* Password, const uint8_t* Salt, bool PreserveInput,
                    const uint8_t Key[KDF_KEY_SIZE], const uint8_t Iv[KDF_KEY_SIZE]) {
  RegisterCryptWipe();
  KeyCacheEntry& Entry = TheKeyCache.Slots[TheKeyCache.NextSlot];
  // Wiping first removes the old salt and the tail of a longer old password, which the copies
  // below may not overwrite.
  SecureWipe(&Entry, sizeof Entry);
  CopyBounded(Entry.Password, PASSWORD_CAPACITY, Password);
  Entry.HasSalt = Salt != nullptr;
  if (Salt != nullptr) memcpy(Entry.Salt, Salt, KDF_SALT_SIZE);
  Entry.PreserveInput = PreserveInput;
  memcpy(Entry.Key, Key, KDF_KEY_SIZE);
  memcpy(Entry.Iv, Iv, KDF_KEY_SIZE);
  // With four slots the index runs 0, 1, 2, 3, 0, so the fifth store replaces the first.
  TheKeyCache.NextSlot = (TheKeyCache.NextSlot + 1) % KEY_CACHE_SLOTS;
}

void WipeKeyCache() {
  SecureWipe(&TheKeyCache, sizeof TheKeyCache);
  TheKeyCache.NextSlot = 0;
}
