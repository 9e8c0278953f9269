#pragma once
// The carry-less range decoder of PPM blocks. All arithmetic is unsigned 32-bit; the decoder is
// normalised after every consumed interval and then has read exactly the bytes the encoder wrote
// for the same symbols, so the next block starts at the next byte of the input.

#include "ppm/model_tables.h"

#include <cstdint>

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

  // Divides the range by Total and returns the range of one count: the next symbol's count is
  // Target() / ScaleTo(Total). 0 when Total exceeds the range (damaged data).
  [[nodiscard]] uint32_t ScaleTo(uint32_t Total) { return Range /= Total; }
  [[nodiscard]] uint32_t Target() const { return Code - Low; }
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
    // Count < Bound is Code - Low < Range * Bound; the products stay below 2^32.
    const uint32_t Offset = Code - Low;
    if (Offset >= Range << PPM_TOT_BITS) return -1;
    if (Offset < Range * Bound) {
      Range *= Bound;
      Normalize();
      return 1;
    }
    Low += Range * Bound;
    Range *= PPM_BIN_SCALE - Bound;
    Normalize();
    return 0;
  }

  uint32_t Low = 0;
  uint32_t Code = 0;
  uint32_t Range = 0;

private:
  void Normalize() {
    for (;;) {
      if ((Low ^ (Low + Range)) >= PPM_TOP) {
        if (Range >= PPM_BOT) return;
        Range = (0 - Low) & (PPM_BOT - 1);
      }
      Code = (Code << 8) | Reader->ReadPpmByte();
      Range <<= 8;
      Low <<= 8;
    }
  }

  PpmByteReader* Reader = nullptr;
};
