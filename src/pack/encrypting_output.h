#pragma once
// The packed stream of one entry on its way out: with a cipher, encrypted in whole cipher
// blocks, gathered up to a copy block at a time; without one, handed on as it comes.

#include "pack/entry_encoder.h"
#include "pack/pack_cipher.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class EncryptingOutput : public PackedOutput {
public:
  explicit EncryptingOutput(PackCipher* DataCipher) : Cipher(DataCipher) {}

  [[nodiscard]] bool WritePacked(const uint8_t* Data, size_t Size) final;
  // Pads the last cipher block with zeros and hands on what is left.
  [[nodiscard]] bool Finish();

protected:
  // Takes the stream's next bytes, encrypted when there is a cipher.
  [[nodiscard]] virtual bool Deliver(const uint8_t* Data, size_t Size) = 0;

private:
  [[nodiscard]] bool Flush(size_t Size);

  PackCipher* Cipher;
  std::vector<uint8_t> Pending;
};
