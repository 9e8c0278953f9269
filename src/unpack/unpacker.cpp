#include "unpack/unpacker.h"

#include <cstring>

Unpacker::Unpacker(UnpackIo* PipeIo) : Io(PipeIo) {
  // Tables that were never read decode as the all-zero table: symbol 0, 15 bits each.
  const uint8_t NoLengths[HUFFMAN_MAX_SYMBOLS] = {};
  BuildDecodeTable(NoLengths, MAIN_SYMBOLS, MainTable);
  BuildDecodeTable(NoLengths, DISTANCE_SYMBOLS, DistanceTable);
  BuildDecodeTable(NoLengths, LOW_DISTANCE_SYMBOLS, LowDistanceTable);
  BuildDecodeTable(NoLengths, REPEAT_LENGTH_SYMBOLS, RepeatLengthTable);
  BuildDecodeTable(NoLengths, BIT_LENGTH_SYMBOLS, BitLengthTable);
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
  for (;;) {
    WindowPos &= WINDOW_MASK;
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
  uint8_t* const W = Window.Data;
  const uint8_t* const Buf = In.Buffer;
  uint32_t Pos = WindowPos;
  uint32_t BitIndex = static_cast<uint32_t>(In.BytePos) * 8 + static_cast<uint32_t>(In.BitPos);
  const uint32_t ByteMark = RefillMark < 0 ? 0 : static_cast<uint32_t>(RefillMark);
  // Positions below PosEnd leave one more step with the flush check and the window mask as
  // no-ops: at least FLUSH_MARGIN bytes before the first undelivered byte, and no wrap. Where
  // no such position exists (or the refill mark is already passed), PosEnd is 0 and the run
  // stops after its first symbol.
  uint32_t PosEnd = WINDOW_SIZE - FLUSH_MARGIN + 1;
  if (FlushedPos > Pos)
    PosEnd = FlushedPos - Pos < FLUSH_MARGIN ? 0 : FlushedPos - FLUSH_MARGIN + 1;
  if (RefillMark < 0) PosEnd = 0;

  // The next 64 bits of input from BitIndex on (at least 57 of them valid after a Load); the
  // fields of one symbol are taken from it without reloading, except the low distance bits.
  uint64_t Ahead = 0;
  const auto Load = [&]() { Ahead = BitReader::LoadBe64(Buf + (BitIndex >> 3)) << (BitIndex & 7); };
  const auto Bits = [&](uint32_t Count) -> uint32_t { // 1 to 16
    const uint32_t V = static_cast<uint32_t>(Ahead >> (64 - Count));
    Ahead <<= Count;
    BitIndex += Count;
    return V;
  };
  const auto Decode = [&](const HuffmanTable& Table) -> uint32_t {
    uint32_t Length;
    const uint32_t Symbol = DecodeBits(Table, static_cast<uint32_t>(Ahead >> 48), Length);
    Ahead <<= Length;
    BitIndex += Length;
    return Symbol;
  };

  const auto InZone = [&]() { return (BitIndex >> 3) <= ByteMark && Pos < PosEnd; };
  constexpr uint32_t MAIN_QUICK_SHIFT = 64 - QuickBitsFor(MAIN_SYMBOLS);

  uint32_t Result = RUN_PAUSED;
  for (;;) {
    // Literals come up to four to a load of the input (57 valid bits, at most 12 per cached
    // code), with the zone checked once for all four where it allows: this cuts the dependent
    // loads and tests of literal runs (bench/peers, in-memory decoding).
    Load();
    uint32_t Entry = MainTable.Quick[Ahead >> MAIN_QUICK_SHIFT];
    if (Entry - 1 < QUICK_LITERAL_LIMIT) {
      if (Pos + 4 < PosEnd && (BitIndex >> 3) + 6 <= ByteMark) {
        for (int K = 0; K < 4 && Entry - 1 < QUICK_LITERAL_LIMIT; ++K) {
          W[Pos++] = static_cast<uint8_t>(Entry >> 4);
          BitIndex += Entry & 15;
          Ahead <<= Entry & 15;
          Entry = MainTable.Quick[Ahead >> MAIN_QUICK_SHIFT];
        }
        continue;
      }
      W[Pos++] = static_cast<uint8_t>(Entry >> 4);
      BitIndex += Entry & 15;
      if (!InZone()) break;
      continue;
    }
    const uint32_t Symbol = Decode(MainTable);
    if (Symbol < 256) {
      W[Pos++] = static_cast<uint8_t>(Symbol);
    } else if (Symbol >= SYMBOL_LONG_MATCH) {
      const uint32_t Slot = Symbol - SYMBOL_LONG_MATCH;
      uint32_t Length = LENGTH_BASE[Slot] + 3u;
      if (LENGTH_BITS[Slot] != 0) Length += Bits(LENGTH_BITS[Slot]);
      const uint32_t DistSlot = Decode(DistanceTable);
      uint32_t Distance = DIST_SLOTS.Base[DistSlot] + 1;
      const uint32_t DistBits = DIST_SLOTS.Bits[DistSlot];
      if (DistSlot > LAST_PLAIN_DIST_SLOT) {
        if (DistBits > 4) Distance += Bits(DistBits - 4) << 4;
        if (LowDistRepeat > 0) {
          --LowDistRepeat;
          Distance += LastLowDist;
        } else {
          Load(); // up to 49 bits are used by now
          const uint32_t Low = Decode(LowDistanceTable);
          if (Low == LOW_DIST_REPEAT_SYMBOL) {
            LowDistRepeat = LOW_DIST_REPEAT_COUNT;
            Distance += LastLowDist;
          } else {
            Distance += Low;
            LastLowDist = Low;
          }
        }
      } else if (DistBits != 0) {
        Distance += Bits(DistBits);
      }
      if (Distance >= LENGTH_BONUS_DIST_1) {
        ++Length;
        if (Distance >= LENGTH_BONUS_DIST_2) ++Length;
      }
      DistHistory[3] = DistHistory[2];
      DistHistory[2] = DistHistory[1];
      DistHistory[1] = DistHistory[0];
      DistHistory[0] = Distance;
      LastMatchDist = Distance;
      LastMatchLength = Length;
      Pos = CopyMatch(W, Pos, Length, Distance);
    } else if (Symbol >= SYMBOL_SHORT_MATCH) {
      const uint32_t I = Symbol - SYMBOL_SHORT_MATCH;
      const uint32_t Distance = SHORT_DIST_BASE[I] + 1u + Bits(SHORT_DIST_BITS[I]);
      DistHistory[3] = DistHistory[2];
      DistHistory[2] = DistHistory[1];
      DistHistory[1] = DistHistory[0];
      DistHistory[0] = Distance;
      LastMatchDist = Distance;
      LastMatchLength = 2;
      Pos = CopyMatch(W, Pos, 2, Distance);
    } else if (Symbol >= SYMBOL_REPEAT_DIST) {
      const uint32_t I = Symbol - SYMBOL_REPEAT_DIST;
      const uint32_t Distance = DistHistory[I];
      for (uint32_t J = I; J > 0; --J)
        DistHistory[J] = DistHistory[J - 1];
      DistHistory[0] = Distance;
      const uint32_t Slot = Decode(RepeatLengthTable);
      uint32_t Length = LENGTH_BASE[Slot] + 2u;
      if (LENGTH_BITS[Slot] != 0) Length += Bits(LENGTH_BITS[Slot]);
      LastMatchDist = Distance;
      LastMatchLength = Length;
      Pos = CopyMatch(W, Pos, Length, Distance);
    } else if (Symbol == SYMBOL_REPEAT_LAST) {
      if (LastMatchLength != 0) Pos = CopyMatch(W, Pos, LastMatchLength, LastMatchDist);
    } else {
      Result = Symbol;
      break;
    }
    if (!InZone()) break;
  }
  WindowPos = Pos;
  In.BytePos = static_cast<int32_t>(BitIndex >> 3);
  In.BitPos = static_cast<int32_t>(BitIndex & 7);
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
