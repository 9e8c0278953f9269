#pragma once
// The bit reader every stage of the decoder uses: bytes are consumed from their most significant
// bit down, and a multi-bit field is read with its first bit as its most significant bit.
//
// The buffer holds INPUT_BUFFER_SIZE bytes followed by BIT_READER_SPARE zero bytes, and every
// read through this class is bounds-safe: bytes at or past the end of the allocation (which only
// a damaged stream reaches) read as zero, whatever BytePos says.

#include <cstdint>
#include <cstring>

inline constexpr int32_t INPUT_BUFFER_SIZE = 0x8000;
// Zeroed bytes after the buffer. They cover the fast paths' 8-byte loads at any position the main
// reader can reach: at most a few dozen bytes beyond InputEnd before a refill fails.
inline constexpr int32_t BIT_READER_SPARE = 64;
inline constexpr int32_t BIT_READER_ALLOCATION = INPUT_BUFFER_SIZE + BIT_READER_SPARE;

class BitReader {
public:
  // Allocates and clears the buffer; an allocation failure ends the run (out of memory).
  BitReader();
  ~BitReader();
  BitReader(const BitReader&) = delete;
  BitReader& operator=(const BitReader&) = delete;

  // Copies min(Size, INPUT_BUFFER_SIZE) bytes to the start of the buffer, zeroes the rest and
  // rewinds to the first bit.
  void Load(const uint8_t* Data, size_t Size);
  void Rewind() { BytePos = BitPos = 0; }

  // The next 16 bits, the first in bit 15; consumes nothing.
  [[nodiscard]] uint32_t PeekBits16() const {
    if (static_cast<uint32_t>(BytePos) <= FAST_PEEK_LIMIT)
      return ((LoadBe32(Buffer + BytePos) << BitPos) >> 16) & 0xFFFF;
    return PeekBits16Slow();
  }
  // Consumes Count bits, 0 to 16.
  void SkipBits(uint32_t Count) {
    const uint32_t Total = static_cast<uint32_t>(BitPos) + Count;
    BytePos += static_cast<int32_t>(Total >> 3);
    BitPos = static_cast<int32_t>(Total & 7);
  }
  // Reads a field of Count bits, 1 to 16.
  [[nodiscard]] uint32_t ReadBits(uint32_t Count) {
    const uint32_t Value = PeekBits16() >> (16 - Count);
    SkipBits(Count);
    return Value;
  }
  void AlignToByte() { SkipBits((8 - static_cast<uint32_t>(BitPos)) & 7); }
  // The variable-length number field of filter records and bytecode.
  [[nodiscard]] uint32_t ReadVarNumber();

  static uint32_t LoadBe32(const uint8_t* P) {
    uint32_t V;
    std::memcpy(&V, P, 4);
    return __builtin_bswap32(V);
  }
  static uint64_t LoadBe64(const uint8_t* P) {
    uint64_t V;
    std::memcpy(&V, P, 8);
    return __builtin_bswap64(V);
  }

  uint8_t* Buffer = nullptr;
  // Index of the byte that holds the next unread bit, and the bits of it already consumed.
  int32_t BytePos = 0;
  int32_t BitPos = 0;

private:
  static constexpr uint32_t FAST_PEEK_LIMIT = BIT_READER_ALLOCATION - 4;
  [[nodiscard]] uint32_t PeekBits16Slow() const;
};
