#include "archive/block_format.h"

#include "base/crc32.h"

namespace {

// The signature, each byte mixed with a key that is read through a volatile object, so that
// the compiler can neither fold the two into the plain bytes nor emit them as an immediate.
constexpr uint8_t MIXED_SIGNATURE[SIGNATURE_SIZE] = {0xF3, 0xCA, 0xCE, 0x84, 0xBF, 0xA2, 0xA5};
volatile uint8_t SignatureKey = 0xA5;

} // namespace

void MakeSignature(uint8_t* Out) {
  const uint8_t Key = SignatureKey;
  for (size_t I = 0; I < SIGNATURE_SIZE; I++)
    Out[I] = uint8_t(MIXED_SIGNATURE[I] ^ Key);
}

bool IsSignature(const uint8_t* Bytes) {
  const uint8_t Key = SignatureKey;
  for (size_t I = 0; I < SIGNATURE_SIZE; I++)
    if (uint8_t(Bytes[I] ^ Key) != MIXED_SIGNATURE[I]) return false;
  return true;
}

uint16_t HeaderCheckValue(const uint8_t* Header, size_t Size) {
  if (Size <= OFFSET_BLOCK_TYPE) return uint16_t(~Crc32(0xFFFFFFFF, Header, 0));
  return uint16_t(~Crc32(0xFFFFFFFF, Header + OFFSET_BLOCK_TYPE, Size - OFFSET_BLOCK_TYPE));
}
