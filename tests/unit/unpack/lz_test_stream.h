#pragma once
// Test helpers: a bit writer, canonical codes, a stream builder for hand-made LZ streams and an
// in-memory UnpackIo that can deliver its packed bytes in small chunks.

#include "unpack/codec_tables.h"
#include "unpack/unpack_io.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

class TestBitWriter {
public:
  void Put(uint32_t Value, uint32_t Count) {
    for (uint32_t I = Count; I-- > 0;) {
      if (Used == 0) Bytes.push_back(0);
      if ((Value >> I) & 1) Bytes.back() |= static_cast<uint8_t>(0x80 >> Used);
      Used = (Used + 1) & 7;
    }
  }
  void Align() { Used = 0; }
  std::vector<uint8_t> Bytes;

private:
  uint32_t Used = 0;
};

// Canonical codes as the decoder assigns them: by length, then by symbol.
inline std::vector<uint32_t> CanonicalCodes(const std::vector<uint8_t>& Lengths) {
  std::vector<uint32_t> Codes(Lengths.size(), 0);
  uint32_t Code = 0;
  for (uint32_t L = 1; L <= 15; ++L) {
    for (size_t S = 0; S < Lengths.size(); ++S)
      if (Lengths[S] == L) Codes[S] = Code++;
    Code <<= 1;
  }
  return Codes;
}

// Builds LZ streams with fixed, simple tables: every main symbol 9 bits, every distance slot 6,
// every low-distance symbol 5, every repeat-length slot 5, and every bit-length symbol 5.
class LzStreamBuilder {
public:
  LzStreamBuilder() {
    Lengths.assign(TABLE_LENGTHS_TOTAL, 0);
    std::fill(Lengths.begin(), Lengths.begin() + MAIN_SYMBOLS, 9);
    std::fill(Lengths.begin() + DISTANCE_LENGTHS_AT, Lengths.begin() + LOW_DISTANCE_LENGTHS_AT, 6);
    std::fill(Lengths.begin() + LOW_DISTANCE_LENGTHS_AT, Lengths.begin() + REPEAT_LENGTH_LENGTHS_AT,
              5);
    std::fill(Lengths.begin() + REPEAT_LENGTH_LENGTHS_AT, Lengths.end(), 5);
    SetCodes();
  }

  // A block header that sends Lengths, each as (new - old) & 15 when KeepOld is set.
  void Header(bool KeepOld = false) {
    Out.Align();
    Out.Put(0, 1);
    Out.Put(KeepOld ? 1 : 0, 1);
    for (int I = 0; I < 20; ++I)
      Out.Put(5, 4);
    const std::vector<uint8_t> BlLengths(20, 5);
    const std::vector<uint32_t> BlCodes = CanonicalCodes(BlLengths);
    for (uint32_t I = 0; I < TABLE_LENGTHS_TOTAL; ++I) {
      const uint32_t Value = KeepOld ? (Lengths[I] - Previous[I]) & 15 : Lengths[I];
      Out.Put(BlCodes[Value], 5);
    }
    Previous = Lengths;
  }
  void Main(uint32_t Symbol) { Out.Put(Codes[Symbol], Lengths[Symbol]); }
  void Literal(uint8_t Byte) { Main(Byte); }
  void Literals(const std::vector<uint8_t>& Data) {
    for (uint8_t B : Data)
      Literal(B);
  }
  void DistSlot(uint32_t Slot) { Put(DISTANCE_LENGTHS_AT + Slot); }
  void LowDist(uint32_t Low) { Put(LOW_DISTANCE_LENGTHS_AT + Low); }
  void RepeatSlot(uint32_t Slot) { Put(REPEAT_LENGTH_LENGTHS_AT + Slot); }
  void Bits(uint32_t Value, uint32_t Count) {
    if (Count != 0) Out.Put(Value, Count);
  }

  // A long match, coded with the slots of Distance (1 to 0x400000) and Length; a distance
  // slot above 9 takes the low four bits from LowDistanceTable unless SkipLow is set.
  void LongMatch(uint32_t Length, uint32_t Distance, bool SkipLow = false) {
    uint32_t Coded = Length - 3;
    if (Distance >= LENGTH_BONUS_DIST_1) --Coded;
    if (Distance >= LENGTH_BONUS_DIST_2) --Coded;
    const uint32_t Slot = LengthSlot(Coded);
    Main(SYMBOL_LONG_MATCH + Slot);
    Bits(Coded - LENGTH_BASE[Slot], LENGTH_BITS[Slot]);
    const uint32_t D = Distance - 1;
    uint32_t DSlot = 0;
    while (DSlot + 1 < DISTANCE_SYMBOLS && DIST_SLOTS.Base[DSlot + 1] <= D)
      ++DSlot;
    DistSlot(DSlot);
    const uint32_t Extra = D - DIST_SLOTS.Base[DSlot];
    const uint32_t B = DIST_SLOTS.Bits[DSlot];
    if (DSlot > LAST_PLAIN_DIST_SLOT) {
      if (B > 4) Bits(Extra >> 4, B - 4);
      if (!SkipLow) LowDist(Extra & 15);
    } else {
      Bits(Extra, B);
    }
  }
  void ShortMatch(uint32_t Distance) {
    const uint32_t D = Distance - 1;
    uint32_t I = 0;
    while (I + 1 < SHORT_DIST_SLOTS && SHORT_DIST_BASE[I + 1] <= D)
      ++I;
    Main(SYMBOL_SHORT_MATCH + I);
    Bits(D - SHORT_DIST_BASE[I], SHORT_DIST_BITS[I]);
  }
  void RepeatMatch(uint32_t Index, uint32_t Length) {
    Main(SYMBOL_REPEAT_DIST + Index);
    const uint32_t Slot = LengthSlot(Length - 2);
    RepeatSlot(Slot);
    Bits(Length - 2 - LENGTH_BASE[Slot], LENGTH_BITS[Slot]);
  }
  void EndOfEntry(bool KeepTables = true) {
    Main(SYMBOL_BLOCK_END);
    Out.Put(0, 1);
    Out.Put(KeepTables ? 0 : 1, 1);
  }
  // Ends the block and starts one with NewLengths.
  void NewBlock(const std::vector<uint8_t>& NewLengths, bool KeepOld = false) {
    Main(SYMBOL_BLOCK_END);
    Out.Put(1, 1);
    Lengths = NewLengths;
    SetCodes();
    Header(KeepOld);
  }
  // Ends the bytes of an entry (its packed data starts at a byte boundary) and returns them.
  std::vector<uint8_t> Take() {
    std::vector<uint8_t> Bytes = Out.Bytes;
    Out = TestBitWriter();
    return Bytes;
  }
  // Each of the four tables has its own canonical code.
  void SetCodes() {
    Codes.clear();
    const uint32_t Starts[] = {0, DISTANCE_LENGTHS_AT, LOW_DISTANCE_LENGTHS_AT,
                               REPEAT_LENGTH_LENGTHS_AT, TABLE_LENGTHS_TOTAL};
    for (int T = 0; T < 4; ++T) {
      const std::vector<uint8_t> Part(Lengths.begin() + Starts[T], Lengths.begin() + Starts[T + 1]);
      const std::vector<uint32_t> PartCodes = CanonicalCodes(Part);
      Codes.insert(Codes.end(), PartCodes.begin(), PartCodes.end());
    }
  }

  std::vector<uint8_t> Lengths;
  std::vector<uint8_t> Previous = std::vector<uint8_t>(TABLE_LENGTHS_TOTAL, 0);
  std::vector<uint32_t> Codes;
  TestBitWriter Out;

private:
  static uint32_t LengthSlot(uint32_t Value) {
    uint32_t Slot = 0;
    while (Slot + 1 < LENGTH_SLOTS && LENGTH_BASE[Slot + 1] <= Value)
      ++Slot;
    return Slot;
  }
  void Put(uint32_t Index) { Out.Put(Codes[Index], Lengths[Index]); }
};

// Delivers Packed in reads of at most Chunk bytes and collects the output.
class MemoryIo : public UnpackIo {
public:
  explicit MemoryIo(std::vector<uint8_t> Data = {}, size_t ChunkSize = SIZE_MAX)
      : Packed(std::move(Data)), Chunk(ChunkSize) {}
  int32_t ReadPacked(uint8_t* Data, int32_t Count) override {
    EXPECT_EQ(Count % 16, 0);
    if (FailReads) return -1;
    const size_t N = std::min({static_cast<size_t>(Count), Packed.size() - Pos, Chunk});
    std::copy_n(Packed.begin() + static_cast<ptrdiff_t>(Pos), N, Data);
    Pos += N;
    return static_cast<int32_t>(N);
  }
  void WriteUnpacked(const uint8_t* Data, size_t Count) override {
    Output.insert(Output.end(), Data, Data + Count);
    Deliveries.push_back(Count);
  }
  // Starts the next entry's packed data.
  void Next(std::vector<uint8_t> Data) {
    Packed = std::move(Data);
    Pos = 0;
    Output.clear();
    Deliveries.clear();
  }

  std::vector<uint8_t> Packed;
  size_t Pos = 0;
  size_t Chunk;
  bool FailReads = false;
  std::vector<uint8_t> Output;
  // The size of each WriteUnpacked call.
  std::vector<size_t> Deliveries;
};
