#include "unpack/huffman_table.h"

#include <cassert>
#include <cstring>

void BuildDecodeTable(const uint8_t* Lengths, uint32_t Count, HuffmanTable& Table) {
  assert(Count <= HUFFMAN_MAX_SYMBOLS);
  uint32_t LengthCount[16] = {};
  std::memset(Table.Symbols, 0, sizeof(Table.Symbols));
  for (uint32_t I = 0; I < Count; ++I)
    ++LengthCount[Lengths[I] & 15];

  LengthCount[0] = 0;
  Table.Limits[0] = 0;
  Table.Positions[0] = 0;
  uint32_t Next[16];
  Next[0] = 0;
  uint32_t Code = 0;
  for (uint32_t L = 1; L < 16; ++L) {
    Code = 2 * (Code + LengthCount[L]);
    const uint32_t Limit = Code << (15 - L);
    Table.Limits[L] = Limit > 0xFFFF ? 0xFFFF : Limit;
    Table.Positions[L] = Next[L] = Table.Positions[L - 1] + LengthCount[L - 1];
  }
  for (uint32_t I = 0; I < Count; ++I) {
    const uint32_t L = Lengths[I] & 15;
    if (L != 0) Table.Symbols[Next[L]++] = static_cast<uint16_t>(I);
  }
  Table.SymbolCount = Count;

  // Limits[L] is a multiple of the 2^(16-L) values a code of length L covers (or 0xFFFF, when
  // clamped), and the limits never decrease. So the prefixes whose lowest value gets length
  // L <= QuickBits form one range, every value of such a prefix gets that length too, and its
  // top L bits alone pick the symbol; the prefixes past them need the full rule.
  const uint32_t QuickBits = QuickBitsFor(Count);
  Table.QuickBits = QuickBits;
  const uint32_t SPAN_BITS = 16 - QuickBits;
  const uint32_t PREFIXES = 1u << QuickBits;
  const auto FirstPrefix = [&](uint32_t Limit) {
    const uint32_t P = (Limit + (1u << SPAN_BITS) - 1) >> SPAN_BITS;
    return P < PREFIXES ? P : PREFIXES;
  };
  uint32_t Prefix = 0;
  for (uint32_t L = 1; L <= QuickBits; ++L) {
    const uint32_t End = FirstPrefix(Table.Limits[L]);
    for (; Prefix < End; ++Prefix) {
      uint32_t N = Table.Positions[L] + (((Prefix << SPAN_BITS) - Table.Limits[L - 1]) >> (16 - L));
      if (N >= Count) N = 0;
      Table.Quick[Prefix] = static_cast<uint16_t>((uint32_t{Table.Symbols[N]} << 4) | L);
    }
  }
  for (; Prefix < PREFIXES; ++Prefix)
    Table.Quick[Prefix] = 0;
}

uint32_t DecodeSymbolSlow(const HuffmanTable& Table, uint32_t V, uint32_t& Length) {
  V &= 0xFFFE;
  uint32_t L = 1;
  while (L < 15 && V >= Table.Limits[L])
    ++L;
  Length = L;
  // The loop has passed Limits[L - 1], so the subtraction cannot wrap.
  uint32_t N = Table.Positions[L] + ((V - Table.Limits[L - 1]) >> (16 - L));
  if (N >= Table.SymbolCount) N = 0;
  return Table.Symbols[N];
}
