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
    const uint32_t Next = Main.Quick[(Prefix << Length) & ((1u << WIDTH) - 1)];
    const uint32_t NextLength = Next & 15;
    if (Next != 0 && Length + NextLength <= WIDTH && (Next >> 4) < 256)
      return (Length + NextLength) | (LZ_FAST_LITERALS << 4) | (Symbol << 8) | ((Next >> 4) << 16);
    return Length | (LZ_FAST_LITERAL << 4) | (Symbol << 8);
  }
  if (Symbol >= SYMBOL_LONG_MATCH) {
    const uint32_t Slot = Symbol - SYMBOL_LONG_MATCH;
    const uint32_t Base = LENGTH_BASE[Slot] + 3u;
    const uint32_t Extra = LENGTH_BITS[Slot];
    if (Length + Extra <= WIDTH)
      return (Length + Extra) | (LZ_FAST_LONG << 4) |
             ((Base + PrefixBits(Prefix, WIDTH, Length, Extra)) << 8);
    return Length | (LZ_FAST_LONG_EXTRA << 4) | (Base << 8) | (Extra << 20);
  }
  return Length | (LZ_FAST_SYMBOL << 4) | (Symbol << 8);
}

uint32_t DistanceEntry(const HuffmanTable& Distance, uint32_t Prefix) {
  constexpr uint32_t WIDTH = LZ_DISTANCE_FAST_BITS;
  const uint32_t Quick = Distance.Quick[Prefix];
  if (Quick == 0) return 0;
  const uint32_t Slot = Quick >> 4;
  uint32_t Length = Quick & 15;
  uint32_t Value = DIST_SLOTS.Base[Slot] + 1;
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
  return Length | (Extra << 4) | (Low ? LZ_FAST_DIST_LOW : 0) | (Value << 10);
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
  return Length | (Extra << 4) | (Value << 8);
}

} // namespace

void BuildLzFastTables(const HuffmanTable& Main, const HuffmanTable& Distance,
                       const HuffmanTable& RepeatLength, LzFastTables& Fast) {
  for (uint32_t P = 0; P < (1u << LZ_MAIN_FAST_BITS); ++P)
    Fast.Main[P] = MainEntry(Main, P);
  for (uint32_t P = 0; P < (1u << LZ_DISTANCE_FAST_BITS); ++P)
    Fast.Distance[P] = DistanceEntry(Distance, P);
  for (uint32_t P = 0; P < (1u << LZ_REPEAT_FAST_BITS); ++P)
    Fast.RepeatLength[P] = RepeatLengthEntry(RepeatLength, P);
}
