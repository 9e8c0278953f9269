#include "pack/encrypting_output.h"

#include "archive/block_format.h"

namespace {

constexpr size_t GATHER_SIZE = 65536;

} // namespace

bool EncryptingOutput::WritePacked(const uint8_t* Data, size_t Size) {
  if (Cipher == nullptr) return Deliver(Data, Size);
  Pending.insert(Pending.end(), Data, Data + Size);
  const size_t Whole = Pending.size() / CIPHER_BLOCK * CIPHER_BLOCK;
  if (Whole < GATHER_SIZE) return true;
  return Flush(Whole);
}

bool EncryptingOutput::Finish() {
  if (Cipher == nullptr) return true;
  Pending.resize((Pending.size() + CIPHER_BLOCK - 1) / CIPHER_BLOCK * CIPHER_BLOCK, 0);
  return Flush(Pending.size());
}

bool EncryptingOutput::Flush(size_t Size) {
  Cipher->EncryptBlocks(Pending.data(), Size);
  const bool Delivered = Deliver(Pending.data(), Size);
  Pending.erase(Pending.begin(), Pending.begin() + std::ptrdiff_t(Size));
  return Delivered;
}
