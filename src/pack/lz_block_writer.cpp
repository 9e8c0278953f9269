/*
 * Encodes blocks of LZ tokens as Huffman-coded bits, with a table header where one is needed.
 * ConvertTokens turns tokens into table symbols while advancing the match history, CountSymbols
 * gathers their frequencies, and BuildTableLengths derives the code lengths that PlanHeader then
 * finds a compact form for. LzCoderState carries the history and the tables in force from block to
 * block and must stay in step with the decoder, so blocks have to be written in token order.
 * WriteBlock must have set up tables before EndEntry is called. Measure and EstimateBlockBits only
 * calculate and write nothing.
 */
#include "pack/lz_block_writer.h"

#include "pack/huffman_builder.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace {

// One coded token: a main symbol, then up to one further table symbol, with their extra bits,
// in stream order: Main, Extra1, Second, Extra2, Low.
struct CodedSymbol {
  uint16_t Main = 0;
  uint8_t Extra1Bits = 0;
  uint8_t Extra2Bits = 0;
  uint32_t Extra1 = 0;
  uint32_t Extra2 = 0;
  int16_t Second = -1;  // index into the 404 lengths (distance or repeat-length slot)
  int8_t Low = -1;      // low-distance symbol (0-16), -1 for none
  int8_t LowValue = -1; // the low four bits of a distance with slot above 9
  // Points into the caller's record vector, which must stay unchanged until the symbols are
  // written.
  const LzFilterRecord* Record = nullptr;
};

// The bits of a filter record after its main symbol: the first byte, the length fields, the body.
uint32_t RecordBits(const LzFilterRecord& R) {
  const size_t N = R.Body.size();
  // A 10-byte body takes 8 + 8 + 80 = 96 bits, and a 300-byte body 8 + 16 + 2400 = 2424.
  return 8 + (N >= 7 && N <= 262 ? 8 : N > 262 ? 16 : 0) + 8 * static_cast<uint32_t>(N);
}

void WriteRecord(BitWriter& Bits, const LzFilterRecord& R) {
  const size_t N = R.Body.size();
  // The low three bits of the first byte hold the length code, so they are cleared from the flags.
  // Codes 0 to 5 mean 1 to 6 bytes, 6 announces an 8-bit length less 7, and 7 a 16-bit length. A
  // 10-byte body is sent as code 6, then 3.
  const uint8_t Flags = R.Flags & 0xF8;
  if (N >= 1 && N <= 6) {
    Bits.Put(Flags | static_cast<uint32_t>(N - 1), 8);
  } else if (N >= 7 && N <= 262) {
    Bits.Put(Flags | 6u, 8);
    Bits.Put(static_cast<uint32_t>(N - 7), 8);
  } else {
    Bits.Put(Flags | 7u, 8);
    Bits.Put(static_cast<uint32_t>(N), 16);
  }
  for (uint8_t B : R.Body)
    Bits.Put(B, 8);
}

// The two single bits that WriteBlock puts at the start of a header, before the bit-length fields.
constexpr uint32_t HEADER_FIXED_BITS = 2;
constexpr size_t SMALL_BLOCK_TOKENS = 4096;

// Converts tokens to coded symbols, advancing State as the decoder would.
void ConvertTokens(LzCoderState& State, const LzToken* Tokens, size_t Count,
                   const std::vector<LzFilterRecord>* Records, std::vector<CodedSymbol>& Out) {
  Out.clear();
  Out.reserve(Count);
  for (size_t I = 0; I < Count; ++I) {
    const LzToken& T = Tokens[I];
    CodedSymbol S;
    // A length of 0 marks a literal, whose symbol is in Distance. Literals leave the match history
    // alone.
    if (T.Length == 0) {
      S.Main = static_cast<uint16_t>(T.Distance);
      Out.push_back(S);
      continue;
    }
    // For a filter token Distance is an index into Records, and the history is not touched either.
    if (T.Length == LZ_FILTER_TOKEN) {
      assert(Records != nullptr && T.Distance < Records->size());
      S.Main = SYMBOL_FILTER;
      S.Record = &(*Records)[T.Distance];
      Out.push_back(S);
      continue;
    }
    uint32_t Rep = 0;
    const MatchKind Kind = ClassifyMatch(State, T.Length, T.Distance, &Rep);
    assert(Kind != MatchKind::INVALID);
    switch (Kind) {
    case MatchKind::REPEAT_LAST:
      S.Main = SYMBOL_REPEAT_LAST;
      break;
    case MatchKind::REPEAT_DIST: {
      S.Main = static_cast<uint16_t>(SYMBOL_REPEAT_DIST + Rep);
      const uint32_t Slot = LengthSlot(T.Length - 2);
      S.Second = static_cast<int16_t>(REPEAT_LENGTH_LENGTHS_AT + Slot);
      S.Extra2Bits = LENGTH_BITS[Slot];
      S.Extra2 = T.Length - 2 - LENGTH_BASE[Slot];
      break;
    }
    case MatchKind::SHORT: {
      const uint32_t D = T.Distance - 1;
      uint32_t Slot = 0;
      // Finds the last slot whose base is not above D; the rest of D goes into the extra bits.
      while (Slot + 1 < SHORT_DIST_SLOTS && SHORT_DIST_BASE[Slot + 1] <= D)
        ++Slot;
      S.Main = static_cast<uint16_t>(SYMBOL_SHORT_MATCH + Slot);
      S.Extra1Bits = SHORT_DIST_BITS[Slot];
      S.Extra1 = D - SHORT_DIST_BASE[Slot];
      break;
    }
    default: {
      // Far matches have a longer minimum length, so one is taken off for each threshold reached.
      // ClassifyMatch has already refused lengths that would make this negative.
      uint32_t Coded = T.Length - 3;
      if (T.Distance >= LENGTH_BONUS_DIST_1) --Coded;
      if (T.Distance >= LENGTH_BONUS_DIST_2) --Coded;
      const uint32_t LSlot = LengthSlot(Coded);
      S.Main = static_cast<uint16_t>(SYMBOL_LONG_MATCH + LSlot);
      S.Extra1Bits = LENGTH_BITS[LSlot];
      S.Extra1 = Coded - LENGTH_BASE[LSlot];
      const uint32_t D = T.Distance - 1;
      const uint32_t DSlot = DistanceSlot(D);
      S.Second = static_cast<int16_t>(DISTANCE_LENGTHS_AT + DSlot);
      const uint32_t Extra = D - DIST_SLOTS.Base[DSlot];
      const uint32_t B = DIST_SLOTS.Bits[DSlot];
      // Far distances send their low four bits through a table of their own. Distance 1001 gives D
      // = 1000 in slot 19, which starts at 768. The remainder 232 splits into 14 as extra bits and
      // 8 as the low value.
      if (DSlot > LAST_PLAIN_DIST_SLOT) {
        S.Extra2Bits = static_cast<uint8_t>(B > 4 ? B - 4 : 0);
        S.Extra2 = Extra >> 4;
        S.LowValue = static_cast<int8_t>(Extra & 15);
      } else {
        S.Extra2Bits = static_cast<uint8_t>(B);
        S.Extra2 = Extra;
      }
      break;
    }
    }
    // Must follow the classification of this token and precede the next one's, which depends on
    // the updated history.
    ApplyMatch(State, Kind, Rep, T.Length, T.Distance);
    Out.push_back(S);
  }

  // The low-distance repeat: symbol 16 when this and the next 15 low values all equal the
  // remembered one.
  std::vector<size_t> WithLow;
  for (size_t I = 0; I < Out.size(); ++I)
    if (Out[I].LowValue >= 0) WithLow.push_back(I);
  std::vector<uint32_t> RunFrom(WithLow.size() + 1, 0);
  // Works backwards so that RunFrom[K] is the number of equal low values in a row from K on.
  // Literals and near matches in between do not break a run.
  for (size_t K = WithLow.size(); K-- > 0;) {
    const bool Same =
        K + 1 < WithLow.size() && Out[WithLow[K + 1]].LowValue == Out[WithLow[K]].LowValue;
    RunFrom[K] = 1 + (Same ? RunFrom[K + 1] : 0);
  }
  uint32_t RepeatLeft = 0;
  for (size_t K = 0; K < WithLow.size(); ++K) {
    CodedSymbol& S = Out[WithLow[K]];
    const uint32_t Value = static_cast<uint32_t>(S.LowValue);
    if (RepeatLeft > 0) {
      // Nothing is sent for these, so S.Low stays -1. With 5 remembered and twenty 5s in a row,
      // the first sends the repeat symbol, the next 15 send nothing, and the last 4 are sent
      // plainly because too few remain for another repeat.
      --RepeatLeft; // implied: equal to LastLowDist by the run test below
    } else if (Value == State.LastLowDist && RunFrom[K] > LOW_DIST_REPEAT_COUNT) {
      S.Low = LOW_DIST_REPEAT_SYMBOL;
      RepeatLeft = LOW_DIST_REPEAT_COUNT;
    } else {
      S.Low = static_cast<int8_t>(Value);
      State.LastLowDist = Value;
    }
  }
}

// Adds to Stats without clearing it, so counts can build up over several calls. The block-end
// symbol is not included.
void CountSymbols(const std::vector<CodedSymbol>& Symbols, LzBlockStats& Stats) {
  for (const CodedSymbol& S : Symbols) {
    ++Stats.Freqs[S.Main];
    if (S.Second >= 0) ++Stats.Freqs[S.Second];
    if (S.Low >= 0) ++Stats.Freqs[LOW_DISTANCE_LENGTHS_AT + static_cast<uint32_t>(S.Low)];
    Stats.ExtraBits += S.Extra1Bits + S.Extra2Bits;
    if (S.Record) Stats.ExtraBits += RecordBits(*S.Record);
  }
}

// The bit-length symbols of a header, with their extra fields.
struct LengthCode {
  uint8_t Symbol;
  uint8_t ExtraBits;
  uint8_t Extra;
};

// Describes the lengths in New as runs and as differences from Old, modulo 16: a 5 where Old has 7
// is sent as 14. A run of zeros is coded outright, but a run of another length first needs one
// difference symbol for the repeat to copy. Five equal lengths become one difference and a repeat
// of 4.
void CodeLengths(const uint8_t* New, const uint8_t* Old, std::vector<LengthCode>& Out) {
  Out.clear();
  uint32_t I = 0;
  while (I < TABLE_LENGTHS_TOTAL) {
    const uint8_t L = New[I];
    uint32_t Run = 1;
    while (I + Run < TABLE_LENGTHS_TOTAL && New[I + Run] == L)
      ++Run;
    if (L == 0 && Run >= 3) {
      // The long form reaches 138, as 7 extra bits hold 0 to 127 on top of 11. What is left of a
      // longer run is taken up by the next pass of the outer loop.
      const uint32_t N = std::min<uint32_t>(Run, 138);
      if (N >= 11)
        Out.push_back({BL_ZEROS_LONG, 7, static_cast<uint8_t>(N - 11)});
      else
        Out.push_back({BL_ZEROS_SHORT, 3, static_cast<uint8_t>(N - 3)});
      I += N;
      continue;
    }
    Out.push_back({static_cast<uint8_t>((L - Old[I]) & 15), 0, 0});
    ++I;
    uint32_t Repeats = Run - 1;
    if (L != 0) {
      while (Repeats >= 3) {
        const uint32_t N = std::min<uint32_t>(Repeats, 138);
        if (N >= 11)
          Out.push_back({BL_REPEAT_LONG, 7, static_cast<uint8_t>(N - 11)});
        else
          Out.push_back({BL_REPEAT_SHORT, 3, static_cast<uint8_t>(N - 3)});
        I += N;
        Repeats -= N;
      }
    }
    // One or two leftover repeats are too few for a repeat symbol. Short runs of zeros skip this
    // loop and go through the outer one singly.
    for (; Repeats > 0 && L != 0; --Repeats, ++I)
      Out.push_back({static_cast<uint8_t>((L - Old[I]) & 15), 0, 0});
  }
}

// The 20 bit-length lengths in their 4-bit fields: 15 is sent as 15,0 and a run of 3 to 17
// zeros as 15,(run - 2).
struct HeaderPlan {
  bool KeepOld = false;
  uint8_t BitLengths[BIT_LENGTH_SYMBOLS] = {};
  std::vector<LengthCode> Codes;
  uint64_t Bits = 0;
};

// Returns the size of the fields and also writes them when Out is given, so the planned size and
// the written bits come from the same walk.
uint64_t BitLengthFieldBits(const uint8_t* BitLengths, BitWriter* Out) {
  uint64_t Bits = 0;
  for (uint32_t I = 0; I < BIT_LENGTH_SYMBOLS;) {
    const uint8_t L = BitLengths[I];
    if (L == 0) {
      uint32_t Run = 1;
      // Runs stop at 17 because Run - 2 must fit in four bits. It is also at least 1, which keeps
      // it apart from the 0 that marks a real length of 15. Twenty zeros become 15,15 and 15,1.
      while (I + Run < BIT_LENGTH_SYMBOLS && BitLengths[I + Run] == 0 && Run < 17)
        ++Run;
      if (Run >= 3) {
        if (Out) {
          Out->Put(15, 4);
          Out->Put(Run - 2, 4);
        }
        Bits += 8;
        I += Run;
        continue;
      }
    }
    if (L == 15) {
      if (Out) {
        Out->Put(15, 4);
        Out->Put(0, 4);
      }
      Bits += 8;
    } else {
      if (Out) Out->Put(L, 4);
      Bits += 4;
    }
    ++I;
  }
  return Bits;
}

HeaderPlan PlanHeaderForm(const uint8_t* New, const uint8_t* Old, bool KeepOld) {
  HeaderPlan P;
  P.KeepOld = KeepOld;
  // Differences against all zeros are the lengths themselves, so one routine serves both header
  // forms.
  static const uint8_t ZERO[TABLE_LENGTHS_TOTAL] = {};
  CodeLengths(New, KeepOld ? Old : ZERO, P.Codes);
  uint32_t Freqs[BIT_LENGTH_SYMBOLS] = {};
  for (const LengthCode& C : P.Codes)
    ++Freqs[C.Symbol];
  BuildCodeLengths(Freqs, BIT_LENGTH_SYMBOLS, MAX_CODE_LENGTH, P.BitLengths);
  P.Bits = HEADER_FIXED_BITS + BitLengthFieldBits(P.BitLengths, nullptr);
  for (const LengthCode& C : P.Codes)
    P.Bits += P.BitLengths[C.Symbol] + C.ExtraBits;
  return P;
}

// Prices the header both with and without reference to the old lengths and takes the smaller. A
// tie goes to the form that does not refer to them.
HeaderPlan PlanHeader(const uint8_t* New, const uint8_t* Old) {
  HeaderPlan Fresh = PlanHeaderForm(New, Old, false);
  HeaderPlan Kept = PlanHeaderForm(New, Old, true);
  return Kept.Bits < Fresh.Bits ? Kept : Fresh;
}

// Codable is only ever cleared, so the caller sets it to true first. A used symbol without a code
// adds no bits, which makes the total meaningless once Codable is false. The block-end symbol is
// not counted.
uint64_t SymbolBits(const LzBlockStats& Stats, const uint8_t* Lengths, bool* Codable) {
  uint64_t Bits = Stats.ExtraBits;
  for (uint32_t I = 0; I < TABLE_LENGTHS_TOTAL; ++I) {
    if (Stats.Freqs[I] == 0) continue;
    if (Lengths[I] == 0 && Codable) *Codable = false;
    Bits += uint64_t{Stats.Freqs[I]} * Lengths[I];
  }
  return Bits;
}

// The codes in State must be those the decoder holds at this point. Each token's parts go out in
// the order the decoder expects them, with extra bits right behind the symbol they belong to.
void WriteSymbols(BitWriter& Bits, const std::vector<CodedSymbol>& Symbols,
                  const LzCoderState& State) {
  for (const CodedSymbol& S : Symbols) {
    assert(State.Lengths[S.Main] != 0);
    Bits.Put(State.Codes[S.Main], State.Lengths[S.Main]);
    Bits.Put(S.Extra1, S.Extra1Bits);
    if (S.Second >= 0) {
      Bits.Put(State.Codes[S.Second], State.Lengths[S.Second]);
      Bits.Put(S.Extra2, S.Extra2Bits);
    }
    if (S.Low >= 0) {
      const uint32_t L = LOW_DISTANCE_LENGTHS_AT + static_cast<uint32_t>(S.Low);
      Bits.Put(State.Codes[L], State.Lengths[L]);
    }
    if (S.Record) WriteRecord(Bits, *S.Record);
  }
}

} // namespace

// Tries the forms from the most compact to the most general and picks the first that fits.
// RepIndex is written only for REPEAT_DIST.
MatchKind ClassifyMatch(const LzCoderState& State, uint32_t Length, uint32_t Distance,
                        uint32_t* RepIndex) {
  if (Distance == 0 || Distance > WINDOW_SIZE || Length < 2 || Length > 260)
    return MatchKind::INVALID;
  // A last length of 0 means there has been no match yet, so nothing can be repeated.
  if (State.LastMatchLength != 0 && Length == State.LastMatchLength &&
      Distance == State.LastMatchDist)
    return MatchKind::REPEAT_LAST;
  if (Length <= 257) {
    for (uint32_t I = 0; I < DIST_HISTORY_SIZE; ++I) {
      if (State.DistHistory[I] == Distance) {
        *RepIndex = I;
        return MatchKind::REPEAT_DIST;
      }
    }
  }
  // A 2-byte match further away than 256 can be coded only through the history tested above.
  if (Length == 2) return Distance <= 256 ? MatchKind::SHORT : MatchKind::INVALID;
  const uint32_t Bonus = (Distance >= LENGTH_BONUS_DIST_1) + (Distance >= LENGTH_BONUS_DIST_2);
  // The coded length has to lie in 0 to 255 after the bonus is taken off. With both thresholds
  // reached, lengths 5 to 260 fit.
  if (Length < 3 + Bonus || Length > 258 + Bonus) return MatchKind::INVALID;
  return MatchKind::LONG;
}

// Keeps the most recent distance in front. From a history of 10, 20, 30, 40, repeating index 2
// gives 30, 10, 20, 40, while a new distance 50 gives 50, 10, 20, 30. Repeating the last match
// changes nothing, since its distance is already in front.
void ApplyMatch(LzCoderState& State, MatchKind Kind, uint32_t RepIndex, uint32_t Length,
                uint32_t Distance) {
  if (Kind == MatchKind::REPEAT_LAST) return;
  if (Kind == MatchKind::REPEAT_DIST) {
    for (uint32_t J = RepIndex; J > 0; --J)
      State.DistHistory[J] = State.DistHistory[J - 1];
  } else {
    for (uint32_t J = DIST_HISTORY_SIZE - 1; J > 0; --J)
      State.DistHistory[J] = State.DistHistory[J - 1];
  }
  State.DistHistory[0] = Distance;
  State.LastMatchDist = Distance;
  State.LastMatchLength = Length;
}

uint32_t DistanceSlot(uint32_t D) {
  // Slots come in pairs per extra-bit count up to 15 bits, then steps of 0x10000 and 0x40000.
  if (D < 4) return D;
  if (D >= 0x100000) return 48 + ((D - 0x100000) >> 18);
  if (D >= 0x20000) return 34 + ((D - 0x20000) >> 16);
  // The highest set bit picks the pair and the bit below it the half. For D = 1000 Top is 9 and
  // the next bit is 1, giving slot 19. The largest value here, 0x1FFFF, gives 33, just before the
  // 34 above.
  const uint32_t Top = 31 - static_cast<uint32_t>(__builtin_clz(D)); // 2..16
  return 2 * Top + ((D >> (Top - 1)) & 1);
}

// From 8 on, each power of two is split into four slots by the two bits below the highest. Value
// 100 has Top 6 and next bits 2, giving 4 * 6 - 4 + 2 = 22; 255 gives 27.
uint32_t LengthSlot(uint32_t Value) {
  if (Value < 8) return Value;
  const uint32_t Top = 31 - static_cast<uint32_t>(__builtin_clz(Value)); // 3..7
  return 4 * Top - 4 + ((Value >> (Top - 2)) & 3);
}

void LzBlockStats::Add(const LzBlockStats& Other) {
  for (uint32_t I = 0; I < TABLE_LENGTHS_TOTAL; ++I)
    Freqs[I] += Other.Freqs[I];
  ExtraBits += Other.ExtraBits;
}

// The four tables are built independently, each from its own range of Freqs. A table with no used
// symbol gets only zero lengths.
void BuildTableLengths(const uint32_t* Freqs, uint8_t* Lengths) {
  uint32_t Main[MAIN_SYMBOLS];
  std::memcpy(Main, Freqs, sizeof(Main));
  Main[SYMBOL_BLOCK_END] += 1; // every block ends with it
  BuildCodeLengths(Main, MAIN_SYMBOLS, MAX_CODE_LENGTH, Lengths);
  BuildCodeLengths(Freqs + DISTANCE_LENGTHS_AT, DISTANCE_SYMBOLS, MAX_CODE_LENGTH,
                   Lengths + DISTANCE_LENGTHS_AT);
  BuildCodeLengths(Freqs + LOW_DISTANCE_LENGTHS_AT, LOW_DISTANCE_SYMBOLS, MAX_CODE_LENGTH,
                   Lengths + LOW_DISTANCE_LENGTHS_AT);
  BuildCodeLengths(Freqs + REPEAT_LENGTH_LENGTHS_AT, REPEAT_LENGTH_SYMBOLS, MAX_CODE_LENGTH,
                   Lengths + REPEAT_LENGTH_LENGTHS_AT);
}

void LzBlockWriter::Measure(const LzCoderState& State, const LzToken* Tokens, size_t Count,
                            LzBlockStats& Stats, const std::vector<LzFilterRecord>* Records) {
  // Converting on a copy leaves the caller's history as it was, so the same tokens can still be
  // written later.
  LzCoderState Copy = State;
  std::vector<CodedSymbol> Symbols;
  ConvertTokens(Copy, Tokens, Count, Records, Symbols);
  CountSymbols(Symbols, Stats);
}

uint64_t LzBlockWriter::EstimateBlockBits(const LzBlockStats& Stats) {
  uint8_t Lengths[TABLE_LENGTHS_TOTAL];
  BuildTableLengths(Stats.Freqs, Lengths);
  static const uint8_t ZERO[TABLE_LENGTHS_TOTAL] = {};
  // Assumes new tables sent without reference to old ones. The last two terms are the block-end
  // code and the bit after it; padding to a byte is not counted.
  return SymbolBits(Stats, Lengths, nullptr) + PlanHeaderForm(Lengths, ZERO, false).Bits +
         Lengths[SYMBOL_BLOCK_END] + 1;
}

// Writes the tokens either with the tables in force or behind a new header, and leaves State as
// the decoder will have it afterwards. The first way is open only at the start of an entry.
void LzBlockWriter::WriteBlock(LzCoderState& State, const LzToken* Tokens, size_t Count,
                               bool StartsEntry) {
  const LzCoderState Before = State;
  // A header resets the low-distance state, so the symbols differ slightly with one.
  LzCoderState Fresh = Before;
  Fresh.LastLowDist = 0;
  std::vector<CodedSymbol> Symbols;
  ConvertTokens(Fresh, Tokens, Count, FilterRecords, Symbols);
  LzBlockStats Stats;
  CountSymbols(Symbols, Stats);
  uint8_t Lengths[TABLE_LENGTHS_TOTAL];
  if (Count < SMALL_BLOCK_TOKENS && Before.TablesValid) {
    // A small block keeps a code for every symbol the tables in force had, so that the next
    // small entries of a solid stream can still go on without a header.
    LzBlockStats Kept = Stats;
    // Real counts are scaled by 4 so that the extra 1 hardly shifts them: a count of 3 becomes 13,
    // while an unused symbol that had a code gets 1.
    for (uint32_t I = 0; I < TABLE_LENGTHS_TOTAL; ++I)
      Kept.Freqs[I] = Kept.Freqs[I] * 4 + (Before.Lengths[I] != 0 ? 1 : 0);
    BuildTableLengths(Kept.Freqs, Lengths);
  } else {
    BuildTableLengths(Stats.Freqs, Lengths);
  }
  const HeaderPlan Plan = PlanHeader(Lengths, Before.Lengths);

  if (StartsEntry && Before.TablesValid) {
    LzCoderState Kept = Before;
    std::vector<CodedSymbol> KeptSymbols;
    // Converted again from Before, because going on without a header keeps the remembered low
    // distance and can yield other symbols.
    ConvertTokens(Kept, Tokens, Count, FilterRecords, KeptSymbols);
    LzBlockStats KeptStats;
    CountSymbols(KeptSymbols, KeptStats);
    bool Codable = true;
    const uint64_t ContinueBits = SymbolBits(KeptStats, Before.Lengths, &Codable);
    // A new header also costs the block-end code of the old tables and one bit to announce it.
    const uint64_t FreshBits =
        SymbolBits(Stats, Lengths, nullptr) + Plan.Bits + Before.Lengths[SYMBOL_BLOCK_END] + 1;
    // The old tables serve only if they have a code for every symbol used. Equal cost goes to
    // continuing.
    if (Codable && ContinueBits <= FreshBits) {
      State = Kept;
      WriteSymbols(Bits, KeptSymbols, State);
      if (Counters) {
        Counters->Symbols.Add(KeptStats);
        ++Counters->ContinuedEntries;
      }
      return;
    }
  }
  if (!StartsEntry || Before.TablesValid) {
    // Uses the old codes, since the decoder still holds them. The 1 bit says that a new table
    // header follows.
    Bits.Put(Before.Codes[SYMBOL_BLOCK_END], Before.Lengths[SYMBOL_BLOCK_END]);
    Bits.Put(1, 1);
  }
  Bits.AlignToByte();
  Bits.Put(0, 1);
  Bits.Put(Plan.KeepOld ? 1 : 0, 1);
  BitLengthFieldBits(Plan.BitLengths, &Bits);
  uint32_t BlCodes[BIT_LENGTH_SYMBOLS];
  BuildCanonicalCodes(Plan.BitLengths, BIT_LENGTH_SYMBOLS, BlCodes);
  for (const LengthCode& C : Plan.Codes) {
    Bits.Put(BlCodes[C.Symbol], Plan.BitLengths[C.Symbol]);
    Bits.Put(C.Extra, C.ExtraBits);
  }
  // Fresh still carries the old tables, so they are replaced only after this copy, and before
  // WriteSymbols uses them.
  State = Fresh;
  std::memcpy(State.Lengths, Lengths, sizeof(Lengths));
  // Canonical numbering starts again at 0 in each table, so the four ranges have to be numbered
  // separately.
  BuildCanonicalCodes(State.Lengths, MAIN_SYMBOLS, State.Codes);
  BuildCanonicalCodes(State.Lengths + DISTANCE_LENGTHS_AT, DISTANCE_SYMBOLS,
                      State.Codes + DISTANCE_LENGTHS_AT);
  BuildCanonicalCodes(State.Lengths + LOW_DISTANCE_LENGTHS_AT, LOW_DISTANCE_SYMBOLS,
                      State.Codes + LOW_DISTANCE_LENGTHS_AT);
  BuildCanonicalCodes(State.Lengths + REPEAT_LENGTH_LENGTHS_AT, REPEAT_LENGTH_SYMBOLS,
                      State.Codes + REPEAT_LENGTH_LENGTHS_AT);
  State.TablesValid = true;
  WriteSymbols(Bits, Symbols, State);
  if (Counters) {
    Counters->Symbols.Add(Stats);
    ++Counters->Headers;
    Counters->HeadersKeepingLengths += Plan.KeepOld ? 1 : 0;
  }
}

// Ends the entry with the tables in force and pads to a byte. The first of the two 0 bits stands
// where WriteBlock puts a 1 before a new header. State is not changed, so the next entry can
// continue with the same tables and history.
void LzBlockWriter::EndEntry(LzCoderState& State) {
  assert(State.TablesValid);
  Bits.Put(State.Codes[SYMBOL_BLOCK_END], State.Lengths[SYMBOL_BLOCK_END]);
  Bits.Put(0, 2);
  Bits.AlignToByte();
}
