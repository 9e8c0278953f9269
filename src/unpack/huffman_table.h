#pragma once
// Canonical Huffman decode tables, built from code lengths (0 to 15, 0 meaning no code).
//
// Codes are assigned in order of increasing length and, within one length, of increasing symbol
// value. Decoding follows one rule for every table, complete or not: with V the next 16 bits
// (the 16th cleared), the code length is the smallest L in 1..14 with V < Limits[L], else 15;
// the symbol index is Positions[L] + ((V - Limits[L-1]) >> (16 - L)), and an index outside the
// alphabet gives Symbols[0]. A table without any code therefore yields symbol 0 and consumes 15
// bits. The Quick table is a cache of that rule for every prefix of QuickBits bits that
// determines the result on its own; it never changes a result.

#include "unpack/bit_input.h"

#include <cstdint>

inline constexpr uint32_t HUFFMAN_MAX_SYMBOLS = 299;
// The main table's codes are long enough for literals of text to reach 11 and 12 bits, which
// then still decode from the cache; the small tables need fewer bits.
inline constexpr uint32_t HUFFMAN_MAX_QUICK_BITS = 12;
[[nodiscard]] constexpr uint32_t QuickBitsFor(uint32_t Count) {
  return Count >= 256 ? 12 : Count >= 60 ? 10 : 8;
}

struct HuffmanTable {
  uint32_t SymbolCount = 0;
  uint32_t QuickBits = 8;
  uint32_t Limits[16] = {};
  uint32_t Positions[16] = {};
  uint16_t Symbols[HUFFMAN_MAX_SYMBOLS] = {};
  // Per prefix: (symbol << 4) | code length, or 0 when the prefix needs the full rule. So
  // Entry - 1 < QUICK_LITERAL_LIMIT (unsigned) is one test for "a literal of the main table".
  uint16_t Quick[1u << HUFFMAN_MAX_QUICK_BITS] = {};
};

inline constexpr uint32_t QUICK_LITERAL_LIMIT = (256u << 4) - 1;

// Builds Table from Count code lengths (Count at most HUFFMAN_MAX_SYMBOLS); only the low four
// bits of each length count.
void BuildDecodeTable(const uint8_t* Lengths, uint32_t Count, HuffmanTable& Table);

// The full rule for the 16-bit value V; stores the code length in Length.
[[nodiscard]] uint32_t DecodeSymbolSlow(const HuffmanTable& Table, uint32_t V, uint32_t& Length);

// Decodes one symbol from the 16 bits V (first bit in bit 15); stores the code length.
[[nodiscard]] inline uint32_t DecodeBits(const HuffmanTable& Table, uint32_t V, uint32_t& Length) {
  const uint32_t Entry = Table.Quick[V >> (16 - Table.QuickBits)];
  if (Entry != 0) {
    Length = Entry & 15;
    return Entry >> 4;
  }
  return DecodeSymbolSlow(Table, V, Length);
}

// Decodes one symbol at the reader's position and consumes its code.
[[nodiscard]] inline uint32_t DecodeSymbol(BitReader& In, const HuffmanTable& Table) {
  uint32_t Length;
  const uint32_t Symbol = DecodeBits(Table, In.PeekBits16(), Length);
  In.SkipBits(Length);
  return Symbol;
}
