#include "unpack/unpacker.h"

#include <algorithm>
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
  DeliveryMark = WindowPos & WINDOW_MASK;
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
    // Decrypted data is written in whole 16-byte blocks.
    DirtyEnd = std::max(DirtyEnd, InputEnd + ((Got + 15) & ~15));
    InputEnd += Got;
    Request = (Request - Got) & ~15;
  }
  // What lies past the delivered bytes is what a damaged stream reads before its overrun is
  // seen: zeros, rather than bytes left from before the move, which depend on how the source
  // happened to split its reads.
  if (DirtyEnd > InputEnd) {
    std::memset(In.Buffer + InputEnd, 0, size_t(DirtyEnd - InputEnd));
    DirtyEnd = InputEnd;
  }
  RefillMark = InputEnd - 30;
  if (Got < 0) return Fail(UNPACK_END_INPUT_FAILED);
  return true;
}

uint32_t Unpacker::ReadPpmByte() {
  // Near the end of what the buffer holds, as the main loop does: a source that delivered
  // less than was asked for has more to give, and the bytes past InputEnd are not the stream.
  // With a full buffer the mark is 30 bytes before the buffer's end.
  if (In.BytePos > RefillMark) (void)RefillInput();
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
    if ((FlushedPos != WindowPos && ((FlushedPos - WindowPos) & WINDOW_MASK) < FLUSH_MARGIN) ||
        ((WindowPos - DeliveryMark) & WINDOW_MASK) >= DELIVERY_INTERVAL) {
      FlushWindow();
      DeliveryMark = WindowPos;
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
  // no-ops: at least FLUSH_MARGIN bytes before the first undelivered byte, fewer than
  // DELIVERY_INTERVAL bytes past the last flush, and no wrap. Where no such position exists
  // (or the refill mark is already passed), PosEnd is 0.
  uint32_t PosEnd = WINDOW_SIZE - FLUSH_MARGIN + 1;
  if (FlushedPos > WindowPos)
    PosEnd = FlushedPos - WindowPos < FLUSH_MARGIN ? 0 : FlushedPos - FLUSH_MARGIN + 1;
  PosEnd =
      std::min(PosEnd, WindowPos + DELIVERY_INTERVAL - ((WindowPos - DeliveryMark) & WINDOW_MASK));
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
  // In a local: the window's byte stores could alias the tables.
  const uint32_t Flat = F.FlatLiteralBits;
  uint32_t Pos = WindowPos;
  // A step may start while the next byte to load is at most here: the byte being read is then
  // at or before the refill mark.
  const uint8_t* const InLimit = Buf + (RefillMark < 0 ? 0 : RefillMark);

  // The state in locals: stores to the window could alias the members.
  // DistHistory in four scalars, so that it can stay in registers.
  uint32_t H0 = DistHistory[0], H1 = DistHistory[1], H2 = DistHistory[2], H3 = DistHistory[3];
  const auto PushDistance = [&](uint32_t Distance) ALWAYS_INLINE {
    H3 = H2;
    H2 = H1;
    H1 = H0;
    H0 = Distance;
  };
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
  const auto Take = [&](uint32_t Count) ALWAYS_INLINE -> uint32_t { // 0 to 25 bits
    const uint32_t Value = uint32_t((Ahead >> 32) >> (32 - Count));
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
  // The low four bits of a long distance. At most 49 bits have been used since the last
  // refill, so Ahead still holds the 15 real bits of the longest code: the lookup goes ahead
  // of the refill, which then stays off its path.
  constexpr uint32_t LOW_QUICK_BITS = QuickBitsFor(LOW_DISTANCE_SYMBOLS);
  const auto LowBits = [&]() ALWAYS_INLINE -> uint32_t {
    if (LowRepeat > 0) {
      --LowRepeat;
      return LowDist;
    }
    const uint32_t Quick = LowDistanceTable.Quick[Ahead >> (64 - LOW_QUICK_BITS)];
    Refill();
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
  // The main entry of the next symbol, looked up ahead of the work on the current one: the
  // lookup then overlaps a match copy or the next literals' stores. It consumes nothing, so it
  // may use the real bits below the counted ones: a refill leaves 64 real bits, and no step
  // uses more than 49 bits before its next refill (the main code with its extra bits, a
  // distance code with its bits above the low four), so at least 15 are there.
  uint32_t Entry = 0;
  const auto LookAhead = [&]() ALWAYS_INLINE { Entry = F.Main[Ahead >> (64 - LZ_MAIN_FAST_BITS)]; };
  const auto Copy = [&](uint32_t Length, uint32_t Distance) ALWAYS_INLINE {
    LookAhead();
    Pos = CopyMatchFast<Wrapped>(W, Pos, Length, Distance);
  };
  const auto Match = [&](uint32_t Length, uint32_t Distance) ALWAYS_INLINE {
    LastDist = Distance;
    LastLength = Length;
    Copy(Length, Distance);
  };
  const auto LongMatch = [&](uint32_t Length) ALWAYS_INLINE {
    const uint64_t DistEntry = F.Distance[Ahead >> (64 - LZ_DISTANCE_FAST_BITS)];
    uint32_t Distance;
    if (DistEntry != 0) {
      Skip(DistEntry);
      const bool Low = (DistEntry & LZ_FAST_DIST_LOW) != 0;
      Distance = uint32_t(DistEntry >> 32) + (Take(uint32_t(DistEntry >> 6) & 31) << (Low ? 4 : 0));
      if (Low) Distance += LowBits();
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
    Length += uint32_t(Distance >= LENGTH_BONUS_DIST_1) + uint32_t(Distance >= LENGTH_BONUS_DIST_2);
    PushDistance(Distance);
    Match(Length, Distance);
  };
  // The one to three literals of an entry. Until the window has wrapped the bytes after them
  // are free, and one 4-byte store writes them. After that those bytes are history, so each
  // literal is a byte store and the bytes past the entry's are stored back as they were: none
  // was written since the last lap, which keeps their reads clear of the stores just before
  // (a 4-byte reload of the word would wait for them).
  const auto PutLiterals = [&](uint32_t Literals) ALWAYS_INLINE {
    const uint32_t Count = Literals >> LZ_FAST_LITERAL_SHIFT & 3;
    const uint32_t Bytes = Literals >> 8;
    if (Wrapped) {
      const uint8_t Second = W[Pos + 1];
      const uint8_t Third = W[Pos + 2];
      W[Pos] = uint8_t(Bytes);
      W[Pos + 1] = Count > 1 ? uint8_t(Bytes >> 8) : Second;
      W[Pos + 2] = Count > 2 ? uint8_t(Bytes >> 16) : Third;
    } else {
      std::memcpy(W + Pos, &Bytes, 4);
    }
    Pos += Count;
    Skip(Literals);
  };
  constexpr uint32_t LITERAL_COUNT_MASK = 3u << LZ_FAST_LITERAL_SHIFT;

  Refill();
  Skip(StartBit & 7);
  Refill();
  LookAhead();
  uint32_t Result = RUN_PAUSED;
  for (;;) {
    Refill();
    if ((Entry & LITERAL_COUNT_MASK) != 0) {
      if (Single) {
        // One symbol only: more could pass the window's end.
        W[Pos++] = uint8_t(Slow(MainTable));
        break;
      }
      if (Flat != 0) {
        // Four lookups that do not wait for each other, taken as if each entry were a literal
        // of Flat bits, and kept when all four are. After a refill Ahead holds 64 real bits:
        // enough for four lookups 12 bits wide, at most 36 bits in.
        static_assert(3 * LZ_MAIN_FAST_BITS + LZ_MAIN_FAST_BITS <= 64);
        bool Zone = true;
        for (;;) {
          const auto At = [&](uint32_t I) ALWAYS_INLINE {
            return F.Main[(Ahead << (I * Flat)) >> (64 - LZ_MAIN_FAST_BITS)];
          };
          const uint32_t E0 = At(0), E1 = At(1), E2 = At(2), E3 = At(3);
          const uint32_t Want = LzFlatEntry(Flat);
          if ((((E0 ^ Want) | (E1 ^ Want) | (E2 ^ Want) | (E3 ^ Want)) & LZ_FLAT_MASK) != 0) break;
          const uint32_t Bytes = ((E0 >> 8) & 0xFF) | ((E1 >> 8) & 0xFF) << 8 |
                                 ((E2 >> 8) & 0xFF) << 16 | ((E3 >> 8) & 0xFF) << 24;
          std::memcpy(W + Pos, &Bytes, 4);
          Pos += 4;
          Skip(4 * Flat);
          Refill();
          if (!InZone()) {
            Zone = false;
            break;
          }
        }
        if (!Zone) break;
        LookAhead();
        if ((Entry & LITERAL_COUNT_MASK) == 0) continue;
      }
      // Three entries of at most 12 bits each leave at least 20 bits of the refill for the
      // next lookup.
      PutLiterals(Entry);
      LookAhead();
      if ((Entry & LITERAL_COUNT_MASK) != 0) {
        PutLiterals(Entry);
        LookAhead();
        if ((Entry & LITERAL_COUNT_MASK) != 0) {
          PutLiterals(Entry);
          LookAhead();
        }
      }
      if (!InZone()) break;
      continue;
    }
    const uint32_t Kind = (Entry >> 8) & 15;
    if (Kind == LZ_FAST_LONG) {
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
      if (Symbol >= SYMBOL_LONG_MATCH) {
        const uint32_t Slot = Symbol - SYMBOL_LONG_MATCH;
        uint32_t Length = LENGTH_BASE[Slot] + 3u;
        if (LENGTH_BITS[Slot] != 0) Length += Take(LENGTH_BITS[Slot]);
        LongMatch(Length);
      } else if (Symbol >= SYMBOL_SHORT_MATCH) {
        const uint32_t I = Symbol - SYMBOL_SHORT_MATCH;
        const uint32_t Distance = SHORT_DIST_BASE[I] + 1u + Take(SHORT_DIST_BITS[I]);
        PushDistance(Distance);
        Match(2, Distance);
      } else if (Symbol >= SYMBOL_REPEAT_DIST) {
        const uint32_t I = Symbol - SYMBOL_REPEAT_DIST;
        // Moves entry I to the front, by selects rather than branches.
        const uint32_t Distance = I == 0 ? H0 : I == 1 ? H1 : I == 2 ? H2 : H3;
        H3 = I == 3 ? H2 : H3;
        H2 = I >= 2 ? H1 : H2;
        H1 = I >= 1 ? H0 : H1;
        H0 = Distance;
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
        if (LastLength != 0) {
          Copy(LastLength, LastDist);
        } else {
          LookAhead();
        }
      } else if (Symbol < 256) {
        W[Pos++] = uint8_t(Symbol);
        LookAhead();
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
  DistHistory[0] = H0;
  DistHistory[1] = H1;
  DistHistory[2] = H2;
  DistHistory[3] = H3;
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
