/*
 * Holds the reader's buffer handling and its rarer read paths, the edge-of-buffer peek and the
 * variable-length number.
 */
#include "unpack/bit_input.h"

#include "base/heap.h"
#include "base/report.h"

BitReader::BitReader() {
  Buffer = static_cast<uint8_t*>(AllocateMemory(BIT_READER_ALLOCATION));
  if (Buffer == nullptr) ReportMemoryError();
  // Never-filled bytes are read only by damaged input; zeros make that deterministic.
  std::memset(Buffer, 0, BIT_READER_ALLOCATION);
}

BitReader::~BitReader() {
  FreeMemory(Buffer);
}

void BitReader::Load(const uint8_t* Data, size_t Size) {
  const size_t Count = Size < static_cast<size_t>(INPUT_BUFFER_SIZE) ? Size : INPUT_BUFFER_SIZE;
  if (Count != 0) std::memcpy(Buffer, Data, Count);
  std::memset(Buffer + Count, 0, BIT_READER_ALLOCATION - Count);
  Rewind();
}

// Three bytes give 24 bits, enough for 16 at a bit offset of 0 to 7. With BitPos 3 the shift by 5
// drops the low bits and the mask drops the three consumed ones.
uint32_t BitReader::PeekBits16Slow() const {
  uint32_t Value = 0;
  for (int32_t I = 0; I < 3; ++I) {
    const int64_t Pos = static_cast<int64_t>(BytePos) + I;
    const uint32_t Byte = Pos >= 0 && Pos < BIT_READER_ALLOCATION ? Buffer[Pos] : 0;
    Value = (Value << 8) | Byte;
  }
  return (Value >> (8 - BitPos)) & 0xFFFF;
}

uint32_t BitReader::ReadVarNumber() {
  const uint32_t V = PeekBits16();
  switch (V & 0xC000) {
  case 0x0000:
    SkipBits(6);
    return (V >> 10) & 0xF;
  case 0x4000:
    // Values below 16 fit the four-bit form, so a zero high nibble here marks 0xFFFFFF00 to
    // 0xFFFFFFFF, small negative numbers.
    if ((V & 0x3C00) == 0) {
      SkipBits(14);
      return 0xFFFFFF00u | ((V >> 2) & 0xFF);
    }
    SkipBits(10);
    return (V >> 6) & 0xFF;
  case 0x8000:
    SkipBits(2);
    return ReadBits(16);
  default: {
    SkipBits(2);
    const uint32_t High = ReadBits(16);
    return (High << 16) | ReadBits(16);
  }
  }
}
