#pragma once
// The carry-less range decoder of PPM blocks. All arithmetic is unsigned 32-bit; the decoder is
// normalised after every consumed interval and then has read exactly the bytes the encoder wrote
// for the same symbols, so the next block starts at the next byte of the input.

#include <cstdint>

#include "ppm/model_tables.h"

// Where the range decoder takes its bytes from (the Unpacker's main input).
class PpmByteReader {
public:
  [[nodiscard]] virtual uint8_t ReadPpmByte() = 0;

protected:
  PpmByteReader() = default;
  PpmByteReader(const PpmByteReader&) = default;
  PpmByteReader& operator=(const PpmByteReader&) = default;
  ~PpmByteReader() = default;
};

class RangeDecoder {
public:
  static constexpr uint32_t PPM_TOP = 1u << 24;
  static constexpr uint32_t PPM_BOT = 1u << 15;

  // Starts decoding at the next byte of Input; reads 4 bytes.
  void Init(PpmByteReader& Input) {
    Reader = &Input;
    Low = Code = 0;
    Range = 0xFFFFFFFFu;
    for (int I = 0; I < 4; I++)
      Code = (Code << 8) | Reader->ReadPpmByte();
  }

  // The count of the next symbol against Total. A count at or above Total means damaged data;
  // so does a Total larger than the range, which would leave nothing to divide by.
  [[nodiscard]] uint32_t GetThreshold(uint32_t Total) {
    Range /= Total;
    if (Range == 0)
      return Total;
    return (Code - Low) / Range;
  }
  // Consumes the interval [Start, Start + Size) of the last total.
  void Decode(uint32_t Start, uint32_t Size) {
    Low += Start * Range;
    Range *= Size;
    Normalize();
  }
  // A binary context: the symbol was coded below Bound (1) or above it (0) against 2^14; -1
  // when the count is out of range.
  [[nodiscard]] int DecodeBinary(uint32_t Bound) {
    Range >>= PPM_TOT_BITS;
    const uint32_t Count = (Code - Low) / Range;
    if (Count >= PPM_BIN_SCALE)
      return -1;
    if (Count < Bound) {
      Decode(0, Bound);
      return 1;
    }
    Decode(Bound, PPM_BIN_SCALE - Bound);
    return 0;
  }

  uint32_t Low = 0;
  uint32_t Code = 0;
  uint32_t Range = 0;

private:
  void Normalize() {
    for (;;) {
      if ((Low ^ (Low + Range)) >= PPM_TOP) {
        if (Range >= PPM_BOT)
          return;
        Range = (0 - Low) & (PPM_BOT - 1);
      }
      Code = (Code << 8) | Reader->ReadPpmByte();
      Range <<= 8;
      Low <<= 8;
    }
  }

  PpmByteReader* Reader = nullptr;
};
