/*
 * Turns code lengths into limits, start positions and a symbol order, then resolves short prefixes
 * ahead of time into Quick. DecodeSymbolSlow applies the same search to prefixes left at 0. The
 * two calculations must therefore stay in step.
 */
#include "unpack/huffman_table.h"

#include <cassert>
#include <cstring>

void BuildDecodeTable(const uint8_t* Lengths, uint32_t Count, HuffmanTable& Table) {
  assert(Count <= HUFFMAN_MAX_SYMBOLS);
  uint32_t LengthCount[16] = {};
  // Clears symbols of an earlier build, since an incomplete code can index slots below Count that
  // get no symbol.
  std::memset(Table.Symbols, 0, sizeof(Table.Symbols));
  for (uint32_t I = 0; I < Count; ++I)
    ++LengthCount[Lengths[I] & 15];

  // Symbols without a code take no slot, so Positions[1] must be 0.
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

  // The length rule is monotonic in V, so a prefix whose lowest and highest values get the same
  // length L <= QuickBits gets it for all its values, and then its top L bits alone pick the
  // symbol.
  const uint32_t QuickBits = QuickBitsFor(Count);
  Table.QuickBits = QuickBits;
  const uint32_t SPAN_BITS = 16 - QuickBits;
  uint32_t L = 1;
  for (uint32_t Prefix = 0; Prefix < (1u << QuickBits); ++Prefix) {
    const uint32_t Low = Prefix << SPAN_BITS;
    const uint32_t High = Low | (((1u << SPAN_BITS) - 1) & 0xFFFE);
    while (L < 15 && Low >= Table.Limits[L])
      ++L;
    uint16_t Entry = 0;
    if (L <= QuickBits && High < Table.Limits[L]) {
      // Lengths 1, 2, 2 give Limits[1] = 0x8000 and Positions[2] = 1; prefix 0xC0 has Low 0xC000,
      // so N = 1 + (0x4000 >> 14) = 2 and Entry = 0x22.
      uint32_t N = Table.Positions[L] + ((Low - Table.Limits[L - 1]) >> (16 - L));
      if (N >= Count) N = 0;
      Entry = static_cast<uint16_t>((uint32_t{Table.Symbols[N]} << 4) | L);
    }
    Table.Quick[Prefix] = Entry;
  }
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
