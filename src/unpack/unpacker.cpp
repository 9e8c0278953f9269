#include "unpack/unpacker.h"

#include <cstring>

// The inner loop's helpers share its state in registers only when they are inlined.
#define ALWAYS_INLINE __attribute__((always_inline))

Unpacker::Unpacker(UnpackIo* PipeIo) : Io(PipeIo) {
  // Tables that were never read decode as the all-zero table: symbol 0, 15 bits each.
  const uint8_t NoLengths[HUFFMAN_MAX_SYMBOLS] = {};
  BuildDecodeTable(NoLengths, MAIN_SYMBOLS, MainTable);
  BuildDecodeTable(NoLengths, DISTANCE_SYMBOLS, DistanceTable);
  BuildDecodeTable(NoLengths, LOW_DISTANCE_SYMBOLS, LowDistanceTable);
  BuildDecodeTable(NoLengths, REPEAT_LENGTH_SYMBOLS, RepeatLengthTable);
  BuildDecodeTable(NoLengths, BIT_LENGTH_SYMBOLS, BitLengthTable);
  BuildLzFastTables(MainTable, DistanceTable, RepeatLengthTable, Fast);
}

Unpacker::~Unpacker() {
  ClearFilters();
}

void Unpacker::Init() {
  Window.Allocate();
  ResetState(false);
}

void Unpacker::ResetState(bool Solid) {
  if (!Solid) {
    TablesValid = false;
    std::memset(DistHistory, 0, sizeof(DistHistory));
    LastMatchDist = LastMatchLength = 0;
    std::memset(OldLengths, 0, sizeof(OldLengths));
    WindowPos = FlushedPos = 0;
    WindowWrapped = false;
    EscapeChar = 2;
    ClearFilters();
  }
  In.Rewind();
  InputEnd = RefillMark = 0;
  WrittenSize = 0;
}

void Unpacker::DecodeFile(uint32_t UnpackVersion, bool Solid) {
  if (UnpackVersion != 29 && UnpackVersion != 36) {
    LastEnd = UNPACK_END_UNSUPPORTED;
    return;
  }
  LastEnd = UNPACK_END_NONE;
  ResetState(Solid);
  if (!RefillInput()) return;
  if ((!Solid || !TablesValid) && !ReadCodeTables()) return;
  if (RunMainLoop()) FlushWindow();
}

bool Unpacker::RefillInput() {
  const int32_t DataSize = InputEnd - In.BytePos;
  if (DataSize < 0) return Fail(UNPACK_END_INPUT_OVERRUN);
  if (In.BytePos > INPUT_BUFFER_SIZE / 2) {
    if (DataSize > 0)
      std::memmove(In.Buffer, In.Buffer + In.BytePos, static_cast<size_t>(DataSize));
    In.BytePos = 0;
    InputEnd = DataSize;
  }
  // A short read is not the end of the data: ask again until the request is met or the source
  // says there is no more.
  int32_t Request = (INPUT_BUFFER_SIZE - InputEnd) & ~15;
  int32_t Got = 0;
  while (Request > 0) {
    Got = Io->ReadPacked(In.Buffer + InputEnd, Request);
    if (Got <= 0) break;
    if (Got > Request) Got = Request;
    InputEnd += Got;
    Request = (Request - Got) & ~15;
  }
  RefillMark = InputEnd - 30;
  if (Got < 0) return Fail(UNPACK_END_INPUT_FAILED);
  return true;
}

uint32_t Unpacker::ReadPpmByte() {
  if (In.BytePos > INPUT_BUFFER_SIZE - 30) (void)RefillInput();
  // A damaged PPM block can keep reading after a failed refill; the main loop's refill check
  // ends the entry after this step.
  if (In.BytePos < 0 || In.BytePos >= BIT_READER_ALLOCATION) return 0;
  return In.Buffer[In.BytePos++];
}

bool Unpacker::ReadCodeTables() {
  if (In.BytePos > InputEnd - 25 && !RefillInput()) return false;
  In.AlignToByte();
  const uint32_t Header = In.PeekBits16();
  if ((Header & 0x8000) != 0) {
    BlockKind = BLOCK_KIND_PPM;
    return StartPpmBlock();
  }
  BlockKind = BLOCK_KIND_LZ;
  LastLowDist = 0;
  LowDistRepeat = 0;
  if ((Header & 0x4000) == 0) std::memset(OldLengths, 0, sizeof(OldLengths));
  In.SkipBits(2);

  uint8_t BitLengths[BIT_LENGTH_SYMBOLS];
  for (uint32_t I = 0; I < BIT_LENGTH_SYMBOLS;) {
    const uint32_t Length = In.ReadBits(4);
    if (Length == 15) {
      uint32_t Zeros = In.ReadBits(4);
      if (Zeros == 0) {
        BitLengths[I++] = 15;
      } else {
        for (Zeros += 2; Zeros > 0 && I < BIT_LENGTH_SYMBOLS; --Zeros)
          BitLengths[I++] = 0;
      }
    } else {
      BitLengths[I++] = static_cast<uint8_t>(Length);
    }
  }
  BuildDecodeTable(BitLengths, BIT_LENGTH_SYMBOLS, BitLengthTable);

  uint8_t Lengths[TABLE_LENGTHS_TOTAL];
  for (uint32_t I = 0; I < TABLE_LENGTHS_TOTAL;) {
    if (In.BytePos > InputEnd - 5 && !RefillInput()) return false;
    const uint32_t Code = DecodeSymbol(In, BitLengthTable);
    if (Code < 16) {
      Lengths[I] = static_cast<uint8_t>((Code + OldLengths[I]) & 15);
      ++I;
    } else if (Code < 18) {
      if (I == 0) return Fail(UNPACK_END_TABLE_REPEAT);
      uint32_t Count = Code == BL_REPEAT_SHORT ? In.ReadBits(3) + 3 : In.ReadBits(7) + 11;
      for (; Count > 0 && I < TABLE_LENGTHS_TOTAL; --Count, ++I)
        Lengths[I] = Lengths[I - 1];
    } else {
      uint32_t Count = Code == BL_ZEROS_SHORT ? In.ReadBits(3) + 3 : In.ReadBits(7) + 11;
      for (; Count > 0 && I < TABLE_LENGTHS_TOTAL; --Count, ++I)
        Lengths[I] = 0;
    }
  }
  TablesValid = true;
  if (In.BytePos > InputEnd) return Fail(UNPACK_END_TABLE_OVERRUN);
  BuildDecodeTable(Lengths, MAIN_SYMBOLS, MainTable);
  BuildDecodeTable(Lengths + DISTANCE_LENGTHS_AT, DISTANCE_SYMBOLS, DistanceTable);
  BuildDecodeTable(Lengths + LOW_DISTANCE_LENGTHS_AT, LOW_DISTANCE_SYMBOLS, LowDistanceTable);
  BuildDecodeTable(Lengths + REPEAT_LENGTH_LENGTHS_AT, REPEAT_LENGTH_SYMBOLS, RepeatLengthTable);
  BuildLzFastTables(MainTable, DistanceTable, RepeatLengthTable, Fast);
  std::memcpy(OldLengths, Lengths, sizeof(OldLengths));
  return true;
}

bool Unpacker::ReadBlockEnd() {
  const uint32_t V = In.PeekBits16();
  if ((V & 0x8000) != 0) {
    In.SkipBits(1);
    TablesValid = false;
    return ReadCodeTables();
  }
  In.SkipBits(2);
  TablesValid = (V & 0x4000) == 0;
  LastEnd = UNPACK_END_OF_ENTRY;
  return false;
}

bool Unpacker::RunMainLoop() {
  uint32_t LastPos = WindowPos & WINDOW_MASK;
  for (;;) {
    // No step produces a whole window, so a position below the last one means a wrap.
    if (WindowPos >= WINDOW_SIZE || WindowPos < LastPos) WindowWrapped = true;
    WindowPos &= WINDOW_MASK;
    LastPos = WindowPos;
    if (In.BytePos > RefillMark && !RefillInput()) return true;
    if (FlushedPos != WindowPos && ((FlushedPos - WindowPos) & WINDOW_MASK) < FLUSH_MARGIN) {
      FlushWindow();
      if (WrittenSize > TargetSize) {
        LastEnd = UNPACK_END_TARGET_PASSED;
        return false;
      }
    }
    if (BlockKind == BLOCK_KIND_PPM) {
      if (!DecodePpmStep()) return true;
      continue;
    }
    const uint32_t Symbol = DecodeLzRun();
    if (Symbol == SYMBOL_BLOCK_END) {
      if (!ReadBlockEnd()) return true;
    } else if (Symbol == SYMBOL_FILTER) {
      if (!ReadFilterRecord()) return true;
    }
  }
}

uint32_t Unpacker::DecodeLzRun() {
  // Positions below PosEnd leave one more step with the flush check and the window mask as
  // no-ops: at least FLUSH_MARGIN bytes before the first undelivered byte, and no wrap. Where
  // no such position exists (or the refill mark is already passed), PosEnd is 0.
  uint32_t PosEnd = WINDOW_SIZE - FLUSH_MARGIN + 1;
  if (FlushedPos > WindowPos)
    PosEnd = FlushedPos - WindowPos < FLUSH_MARGIN ? 0 : FlushedPos - FLUSH_MARGIN + 1;
  if (RefillMark < 0) PosEnd = 0;
  // Outside the zone one symbol: after a wrap the position would look as if it were inside.
  const bool Run = WindowPos < PosEnd && In.BytePos <= RefillMark;
  if (WindowWrapped)
    return Run ? DecodeLzSymbols<true, false>(PosEnd) : DecodeLzSymbols<true, true>(PosEnd);
  return Run ? DecodeLzSymbols<false, false>(PosEnd) : DecodeLzSymbols<false, true>(PosEnd);
}

template <bool Wrapped, bool Single> uint32_t Unpacker::DecodeLzSymbols(uint32_t PosEnd) {
  uint8_t* const W = Window.Data;
  const uint8_t* const Buf = In.Buffer;
  const LzFastTables& F = Fast;
  uint32_t Pos = WindowPos;
  // A step may start while the next byte to load is at most here: the byte being read is then
  // at or before the refill mark.
  const uint8_t* const InLimit = Buf + (RefillMark < 0 ? 0 : RefillMark);

  // The state in locals: stores to the window could alias the members.
  uint32_t Hist[DIST_HISTORY_SIZE] = {DistHistory[0], DistHistory[1], DistHistory[2],
                                      DistHistory[3]};
  uint32_t LastDist = LastMatchDist;
  uint32_t LastLength = LastMatchLength;
  uint32_t LowDist = LastLowDist;
  int32_t LowRepeat = LowDistRepeat;

  // The bit buffer: its top BitsLeft bits are the next input bits (the bits below them are
  // the following input or zero), and InPtr is the first byte not yet loaded into it. A refill
  // tops it up to at least 56 bits with one 8-byte load and no branch.
  const uint32_t StartBit = uint32_t(In.BytePos) * 8 + uint32_t(In.BitPos);
  const uint8_t* InPtr = Buf + (StartBit >> 3);
  uint64_t Ahead = 0;
  uint32_t BitsLeft = 0;
  const auto Refill = [&]() ALWAYS_INLINE {
    Ahead |= BitReader::LoadBe64(InPtr) >> BitsLeft;
    InPtr += (63 - BitsLeft) >> 3;
    BitsLeft |= 56;
  };
  // Consumes the count in the low six bits of an entry.
  const auto Skip = [&](uint64_t Entry) ALWAYS_INLINE {
    Ahead <<= Entry & 63;
    BitsLeft -= uint32_t(Entry & 63);
  };
  const auto Take = [&](uint32_t Count) ALWAYS_INLINE -> uint32_t { // 1 to 25 bits
    const uint32_t Value = uint32_t(Ahead >> (64 - Count));
    Skip(Count);
    return Value;
  };
  const auto InZone = [&]() ALWAYS_INLINE { return InPtr <= InLimit && Pos < PosEnd; };
  const auto Slow = [&](const HuffmanTable& Table) ALWAYS_INLINE {
    uint32_t Length;
    const uint32_t Symbol = DecodeSymbolSlow(Table, uint32_t(Ahead >> 48), Length);
    Skip(Length);
    return Symbol;
  };
  // The low four bits of a long distance; refills first (up to 49 bits are used by then).
  const auto LowBits = [&]() ALWAYS_INLINE -> uint32_t {
    if (LowRepeat > 0) {
      --LowRepeat;
      return LowDist;
    }
    Refill();
    const uint32_t Quick = LowDistanceTable.Quick[Ahead >> (64 - LowDistanceTable.QuickBits)];
    uint32_t Low;
    if (Quick != 0) {
      Low = Quick >> 4;
      Skip(Quick & 15);
    } else {
      Low = Slow(LowDistanceTable);
    }
    if (Low == LOW_DIST_REPEAT_SYMBOL) {
      LowRepeat = LOW_DIST_REPEAT_COUNT;
      return LowDist;
    }
    LowDist = Low;
    return Low;
  };
  const auto Copy = [&](uint32_t Length, uint32_t Distance)
                        ALWAYS_INLINE { Pos = CopyMatchFast<Wrapped>(W, Pos, Length, Distance); };
  const auto Match = [&](uint32_t Length, uint32_t Distance) ALWAYS_INLINE {
    LastDist = Distance;
    LastLength = Length;
    Copy(Length, Distance);
  };
  const auto LongMatch = [&](uint32_t Length) ALWAYS_INLINE {
    const uint64_t Entry = F.Distance[Ahead >> (64 - LZ_DISTANCE_FAST_BITS)];
    uint32_t Distance;
    if (Entry != 0) {
      Skip(Entry);
      Distance = uint32_t(Entry >> 32);
      const uint32_t Extra = uint32_t(Entry >> 6) & 31;
      if (Extra != 0) Distance += Take(Extra) << ((Entry & LZ_FAST_DIST_LOW) != 0 ? 4 : 0);
      if ((Entry & LZ_FAST_DIST_LOW) != 0) Distance += LowBits();
    } else {
      const uint32_t Slot = Slow(DistanceTable);
      Distance = DIST_SLOTS.Base[Slot] + 1;
      const uint32_t Bits = DIST_SLOTS.Bits[Slot];
      if (Slot > LAST_PLAIN_DIST_SLOT) {
        if (Bits > 4) Distance += Take(Bits - 4) << 4;
        Distance += LowBits();
      } else if (Bits != 0) {
        Distance += Take(Bits);
      }
    }
    if (Distance >= LENGTH_BONUS_DIST_1) {
      ++Length;
      if (Distance >= LENGTH_BONUS_DIST_2) ++Length;
    }
    Hist[3] = Hist[2];
    Hist[2] = Hist[1];
    Hist[1] = Hist[0];
    Hist[0] = Distance;
    Match(Length, Distance);
  };
  // The one to three literals of an entry, stored as one 4-byte word. Until the window has
  // wrapped the bytes after them are free; after that they keep their values.
  const auto PutLiterals = [&](uint32_t Entry) ALWAYS_INLINE {
    const uint32_t Count = Entry >> LZ_FAST_LITERAL_SHIFT & 3;
    uint32_t Bytes = Entry >> 8;
    if (Wrapped) {
      uint32_t Old;
      std::memcpy(&Old, W + Pos, 4);
      const uint32_t Keep = ~0u << (8 * Count);
      Bytes = (Bytes & ~Keep) | (Old & Keep);
    }
    std::memcpy(W + Pos, &Bytes, 4);
    Pos += Count;
    Skip(Entry);
  };
  constexpr uint32_t LITERAL_COUNT_MASK = 3u << LZ_FAST_LITERAL_SHIFT;

  Refill();
  Skip(StartBit & 7);
  uint32_t Result = RUN_PAUSED;
  for (;;) {
    Refill();
    uint32_t Entry = F.Main[Ahead >> (64 - LZ_MAIN_FAST_BITS)];
    if ((Entry & LITERAL_COUNT_MASK) != 0) {
      if (!Single && Pos + 12 < PosEnd) {
        // Up to four entries of at most 12 bits each from one refill.
        for (int K = 0;;) {
          PutLiterals(Entry);
          if (++K == 4) break;
          Entry = F.Main[Ahead >> (64 - LZ_MAIN_FAST_BITS)];
          if ((Entry & LITERAL_COUNT_MASK) == 0) break;
        }
      } else if (!Single) {
        PutLiterals(Entry);
      } else {
        // One symbol only: more could pass the window's end.
        W[Pos++] = uint8_t(Slow(MainTable));
        break;
      }
      if (!InZone()) break;
      continue;
    }
    const uint32_t Kind = (Entry >> 8) & 15;
    if (Kind == LZ_FAST_LONG) {
      Skip(Entry);
      LongMatch((Entry >> 12) & 0x1FF);
    } else if (Kind == LZ_FAST_LONG_EXTRA) {
      Skip(Entry);
      const uint32_t Base = (Entry >> 12) & 0x1FF;
      LongMatch(Base + Take((Entry >> 21) & 7));
    } else {
      uint32_t Symbol;
      if (Kind == LZ_FAST_SYMBOL) {
        Skip(Entry);
        Symbol = (Entry >> 12) & 0x1FF;
      } else {
        Symbol = Slow(MainTable);
      }
      if (Symbol < 256) {
        W[Pos++] = uint8_t(Symbol);
      } else if (Symbol >= SYMBOL_LONG_MATCH) {
        const uint32_t Slot = Symbol - SYMBOL_LONG_MATCH;
        uint32_t Length = LENGTH_BASE[Slot] + 3u;
        if (LENGTH_BITS[Slot] != 0) Length += Take(LENGTH_BITS[Slot]);
        LongMatch(Length);
      } else if (Symbol >= SYMBOL_SHORT_MATCH) {
        const uint32_t I = Symbol - SYMBOL_SHORT_MATCH;
        const uint32_t Distance = SHORT_DIST_BASE[I] + 1u + Take(SHORT_DIST_BITS[I]);
        Hist[3] = Hist[2];
        Hist[2] = Hist[1];
        Hist[1] = Hist[0];
        Hist[0] = Distance;
        Match(2, Distance);
      } else if (Symbol >= SYMBOL_REPEAT_DIST) {
        const uint32_t I = Symbol - SYMBOL_REPEAT_DIST;
        const uint32_t Distance = Hist[I];
        for (uint32_t J = I; J > 0; --J)
          Hist[J] = Hist[J - 1];
        Hist[0] = Distance;
        const uint32_t LengthEntry = F.RepeatLength[Ahead >> (64 - LZ_REPEAT_FAST_BITS)];
        uint32_t Length;
        if (LengthEntry != 0) {
          Skip(LengthEntry);
          Length = (LengthEntry >> 16) & 0x1FF;
          const uint32_t Extra = (LengthEntry >> 6) & 7;
          if (Extra != 0) Length += Take(Extra);
        } else {
          const uint32_t Slot = Slow(RepeatLengthTable);
          Length = LENGTH_BASE[Slot] + 2u;
          if (LENGTH_BITS[Slot] != 0) Length += Take(LENGTH_BITS[Slot]);
        }
        Match(Length, Distance);
      } else if (Symbol == SYMBOL_REPEAT_LAST) {
        if (LastLength != 0) Copy(LastLength, LastDist);
      } else {
        Result = Symbol;
        break;
      }
    }
    if (Single || !InZone()) break;
  }
  WindowPos = Pos;
  const uint64_t BitPosition = uint64_t(InPtr - Buf) * 8 - BitsLeft;
  In.BytePos = int32_t(BitPosition >> 3);
  In.BitPos = int32_t(BitPosition & 7);
  std::memcpy(DistHistory, Hist, sizeof(DistHistory));
  LastMatchDist = LastDist;
  LastMatchLength = LastLength;
  LastLowDist = LowDist;
  LowDistRepeat = LowRepeat;
  return Result;
}

void Unpacker::WriteWindowArea(uint32_t Start, uint32_t End) {
  if (Start <= End) {
    WriteLimited(Window.Data + Start, End - Start);
  } else {
    WriteLimited(Window.Data + Start, WINDOW_SIZE - Start);
    WriteLimited(Window.Data, End);
  }
}

void Unpacker::WriteLimited(const uint8_t* Data, uint32_t Size) {
  if (WrittenSize < TargetSize) {
    const int64_t Left = TargetSize - WrittenSize;
    Io->WriteUnpacked(Data, Left < Size ? static_cast<size_t>(Left) : Size);
  }
  WrittenSize += Size;
}
