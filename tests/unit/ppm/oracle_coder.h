#pragma once
// The range coder of the independent variant H implementation used as a test oracle
// (python3-ppmd). It is not ours: it carries, keeps no low end in the decoder, starts its stream
// with a zero byte and gives the binary escape the remainder of the range. Putting it around our
// model lets a test compare our model with that implementation byte for byte.

#include <cstddef>
#include <cstdint>
#include <vector>

class OracleRangeEncoder {
public:
  void Encode(uint32_t Start, uint32_t Size, uint32_t Total) {
    Range /= Total;
    Low += uint64_t(Start) * Range;
    Range *= Size;
    Normalize();
  }
  void EncodeBinary(uint32_t Bound, bool Hit) {
    const uint32_t Split = (Range >> 14) * Bound;
    if (Hit) {
      Range = Split;
    } else {
      Low += Split;
      Range -= Split;
    }
    Normalize();
  }
  void Flush() {
    for (int I = 0; I < 5; I++)
      ShiftLow();
  }

  std::vector<uint8_t> Out;

private:
  void Normalize() {
    while (Range < (1u << 24)) {
      Range <<= 8;
      ShiftLow();
    }
  }
  void ShiftLow() {
    if (uint32_t(Low) < 0xFF000000u || (Low >> 32) != 0) {
      const uint8_t Carry = uint8_t(Low >> 32);
      uint8_t Byte = Cache;
      do {
        Out.push_back(uint8_t(Byte + Carry));
        Byte = 0xFF;
      } while (--CacheSize != 0);
      Cache = uint8_t(uint32_t(Low) >> 24);
    }
    CacheSize++;
    Low = uint32_t(Low) << 8;
  }

  uint64_t Low = 0;
  uint32_t Range = 0xFFFFFFFFu;
  uint8_t Cache = 0;
  uint64_t CacheSize = 1;
};

class OracleRangeDecoder {
public:
  OracleRangeDecoder(const uint8_t* Data, size_t Size) : In(Data), InSize(Size) {}

  // False when the stream does not start the way that coder starts it.
  bool Init() {
    if (Next() != 0) return false;
    for (int I = 0; I < 4; I++)
      Code = (Code << 8) | Next();
    return true;
  }
  uint32_t ScaleTo(uint32_t Total) { return Range /= Total; }
  uint32_t Target() const { return Code; }
  void Decode(uint32_t Start, uint32_t Size) {
    Code -= Start * Range;
    Range *= Size;
    Normalize();
  }
  int DecodeBinary(uint32_t Bound) {
    const uint32_t Split = (Range >> 14) * Bound;
    const bool Hit = Code < Split;
    if (Hit) {
      Range = Split;
    } else {
      Code -= Split;
      Range -= Split;
    }
    Normalize();
    return Hit ? 1 : 0;
  }

private:
  uint8_t Next() { return Pos < InSize ? In[Pos++] : (Pos++, 0); }
  void Normalize() {
    while (Range < (1u << 24)) {
      Code = (Code << 8) | Next();
      Range <<= 8;
    }
  }

  const uint8_t* In;
  size_t InSize;
  size_t Pos = 0;
  uint32_t Range = 0xFFFFFFFFu;
  uint32_t Code = 0;
};
