#include "unpack/lz_fast_tables.h"

namespace {

// A Quick entry depends only on the top (its length) bits of its prefix: the Limits are
// multiples of the block of values each code covers. So the rest of a prefix after a code can
// be looked up again, padded with zeros, and extra bits that fit are read from the prefix.
uint32_t PrefixBits(uint32_t Prefix, uint32_t Width, uint32_t From, uint32_t Count) {
  return (Prefix >> (Width - From - Count)) & ((1u << Count) - 1);
}

uint32_t MainEntry(const HuffmanTable& Main, uint32_t Prefix) {
  constexpr uint32_t WIDTH = LZ_MAIN_FAST_BITS;
  const uint32_t Quick = Main.Quick[Prefix];
  if (Quick == 0) return 0;
  const uint32_t Symbol = Quick >> 4;
  const uint32_t Length = Quick & 15;
  if (Symbol < 256) {
    // As many literals as the prefix holds, up to three; worked out without branches, as the
    // outcome changes from one prefix to the next. An entry of 0 has the length 0.
    constexpr uint32_t MASK = (1u << WIDTH) - 1;
    const uint32_t Second = Main.Quick[(Prefix << Length) & MASK];
    const uint32_t Used2 = Length + (Second & 15);
    const bool Two = (Second & 15) != 0 && (Second >> 4) < 256 && Used2 <= WIDTH;
    const uint32_t Third = Main.Quick[(Prefix << Used2) & MASK];
    const uint32_t Used3 = Used2 + (Third & 15);
    const bool Three = Two && (Third & 15) != 0 && (Third >> 4) < 256 && Used3 <= WIDTH;
    const uint32_t Count = 1 + uint32_t(Two) + uint32_t(Three);
    const uint32_t Used = Three ? Used3 : Two ? Used2 : Length;
    const uint32_t Bytes =
        Symbol | (Two ? (Second >> 4) << 8 : 0) | (Three ? (Third >> 4) << 16 : 0);
    return (Bytes << 8) | Used | (Count << LZ_FAST_LITERAL_SHIFT);
  }
  if (Symbol >= SYMBOL_LONG_MATCH) {
    const uint32_t Slot = Symbol - SYMBOL_LONG_MATCH;
    const uint32_t Base = LENGTH_BASE[Slot] + 3u;
    const uint32_t Extra = LENGTH_BITS[Slot];
    if (Length + Extra <= WIDTH)
      return (Length + Extra) | (LZ_FAST_LONG << 8) |
             ((Base + PrefixBits(Prefix, WIDTH, Length, Extra)) << 12);
    return Length | (LZ_FAST_LONG << 8) | (Base << 12) | (Extra << 21);
  }
  return Length | (LZ_FAST_SYMBOL << 8) | (Symbol << 12);
}

uint64_t DistanceEntry(const HuffmanTable& Distance, uint32_t Prefix) {
  constexpr uint32_t WIDTH = LZ_DISTANCE_FAST_BITS;
  const uint32_t Quick = Distance.Quick[Prefix];
  if (Quick == 0) return 0;
  const uint32_t Slot = Quick >> 4;
  uint32_t Length = Quick & 15;
  uint64_t Value = DIST_SLOTS.Base[Slot] + 1;
  const bool Low = Slot > LAST_PLAIN_DIST_SLOT;
  // Slots above the plain ones read their bits above the low four here, the low four from
  // the low-distance table.
  uint32_t Extra = Low ? DIST_SLOTS.Bits[Slot] - 4u : DIST_SLOTS.Bits[Slot];
  const uint32_t Shift = Low ? 4 : 0;
  if (Extra != 0 && Length + Extra <= WIDTH) {
    Value += PrefixBits(Prefix, WIDTH, Length, Extra) << Shift;
    Length += Extra;
    Extra = 0;
  }
  return Length | (Extra << 6) | (Low ? LZ_FAST_DIST_LOW : 0) | (Value << 32);
}

uint32_t RepeatLengthEntry(const HuffmanTable& RepeatLength, uint32_t Prefix) {
  constexpr uint32_t WIDTH = LZ_REPEAT_FAST_BITS;
  const uint32_t Quick = RepeatLength.Quick[Prefix];
  if (Quick == 0) return 0;
  const uint32_t Slot = Quick >> 4;
  uint32_t Length = Quick & 15;
  uint32_t Value = LENGTH_BASE[Slot] + 2u;
  uint32_t Extra = LENGTH_BITS[Slot];
  if (Extra != 0 && Length + Extra <= WIDTH) {
    Value += PrefixBits(Prefix, WIDTH, Length, Extra);
    Length += Extra;
    Extra = 0;
  }
  return Length | (Extra << 6) | (Value << 16);
}

} // namespace

void BuildLzFastTables(const HuffmanTable& Main, const HuffmanTable& Distance,
                       const HuffmanTable& RepeatLength, LzFastTables& Fast) {
  uint32_t SingleLiterals[LZ_MAIN_FAST_BITS + 1] = {};
  for (uint32_t P = 0; P < (1u << LZ_MAIN_FAST_BITS); ++P) {
    const uint32_t Entry = MainEntry(Main, P);
    Fast.Main[P] = Entry;
    const uint32_t Bits = Entry & 63;
    if (Bits != 0 && (Entry & LZ_FLAT_MASK) == LzFlatEntry(Bits)) ++SingleLiterals[Bits];
  }
  Fast.FlatLiteralBits = 0;
  for (uint32_t Bits = 1; Bits <= LZ_MAIN_FAST_BITS; ++Bits)
    if (SingleLiterals[Bits] * 16 >= LZ_FLAT_SHARE << LZ_MAIN_FAST_BITS)
      Fast.FlatLiteralBits = Bits;
  for (uint32_t P = 0; P < (1u << LZ_DISTANCE_FAST_BITS); ++P)
    Fast.Distance[P] = DistanceEntry(Distance, P);
  for (uint32_t P = 0; P < (1u << LZ_REPEAT_FAST_BITS); ++P)
    Fast.RepeatLength[P] = RepeatLengthEntry(RepeatLength, P);
}
