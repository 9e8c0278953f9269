#pragma once
// The bit writer of the LZ encoder: fields are written most significant bit first, the mirror
// of the decoder's BitReader.

#include <cstdint>
#include <vector>

class BitWriter {
public:
  // Writes the low Count bits of Value (Count 0 to 32).
  void Put(uint32_t Value, uint32_t Count) {
    if (Count == 0) return;
    Pending = (Pending << Count) | (Value & (Count == 32 ? 0xFFFFFFFFu : (1u << Count) - 1));
    PendingBits += Count;
    while (PendingBits >= 8) {
      PendingBits -= 8;
      Bytes.push_back(static_cast<uint8_t>(Pending >> PendingBits));
    }
  }
  // Pads with zero bits to a byte boundary.
  void AlignToByte() {
    if (PendingBits != 0) Put(0, 8 - PendingBits);
  }
  [[nodiscard]] uint64_t BitCount() const { return Bytes.size() * 8 + PendingBits; }
  // The finished bytes (the partial last byte stays pending).
  [[nodiscard]] const std::vector<uint8_t>& Finished() const { return Bytes; }
  // Hands out the finished whole bytes and keeps the pending bits.
  void TakeFinished(std::vector<uint8_t>& Out) {
    Out.insert(Out.end(), Bytes.begin(), Bytes.end());
    Bytes.clear();
  }

private:
  std::vector<uint8_t> Bytes;
  uint64_t Pending = 0;
  uint32_t PendingBits = 0;
};
