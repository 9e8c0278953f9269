#pragma once
// The carry-less range encoder of PPM blocks, the mirror of unpack/range_decoder.h. It appends to
// a byte vector; a stream is 4 bytes longer than the number of normalisation shifts, and the
// decoder reads exactly that many bytes.

#include "ppm/model_tables.h"

#include <cstdint>
#include <vector>

class RangeEncoder {
public:
  static constexpr uint32_t PPM_TOP = 1u << 24;
  static constexpr uint32_t PPM_BOT = 1u << 15;

  // Starts a new stream, appended to Output.
  void Init(std::vector<uint8_t>& Output) {
    Out = &Output;
    Low = 0;
    Range = 0xFFFFFFFFu;
  }
  // Codes the interval [Start, Start + Size) of Total.
  void Encode(uint32_t Start, uint32_t Size, uint32_t Total) {
    Range /= Total;
    // A total above the range cannot be coded: the stream would not decode.
    Failed |= Range == 0;
    Low += Start * Range;
    Range *= Size;
    Normalize();
  }
  // A binary context: the symbol lies below Bound of 2^14 (Hit) or above it.
  void EncodeBinary(uint32_t Bound, bool Hit) {
    Range >>= PPM_TOT_BITS;
    if (Hit) {
      Range *= Bound;
    } else {
      Low += Bound * Range;
      Range *= PPM_BIN_SCALE - Bound;
    }
    Normalize();
  }
  // Writes the last 4 bytes of the stream.
  void Flush() {
    for (int I = 0; I < 4; I++) {
      Out->push_back(uint8_t(Low >> 24));
      Low <<= 8;
    }
  }
  // Set when a total exceeded the range: the output is unusable.
  [[nodiscard]] bool HasFailed() const { return Failed; }

private:
  void Normalize() {
    if ((Low ^ (Low + Range)) >= PPM_TOP && Range >= PPM_BOT) return;
    ShiftBytes();
  }
  __attribute__((noinline)) void ShiftBytes() {
    for (;;) {
      if ((Low ^ (Low + Range)) >= PPM_TOP) {
        if (Range >= PPM_BOT) return;
        Range = (0 - Low) & (PPM_BOT - 1);
      }
      if (Range == 0) return; // only after a failure, where the loop would never end
      Out->push_back(uint8_t(Low >> 24));
      Range <<= 8;
      Low <<= 8;
    }
  }

  std::vector<uint8_t>* Out = nullptr;
  uint32_t Low = 0;
  uint32_t Range = 0xFFFFFFFFu;
  bool Failed = false;
};
