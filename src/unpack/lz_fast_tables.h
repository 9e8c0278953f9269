#pragma once
// Lookup tables of the LZ decoder's inner loop, derived from the canonical tables of a block.
//
// They cache what DecodeSymbol and the extra-bit reads after it give for every prefix of the
// next input bits that settles the result on its own: one to three literals, or a long match's
// length with its extra bits; a distance slot's base with its extra bits where they fit; a
// repeated match's length with its extra bits. A prefix that needs more bits (a long code, an
// incomplete table's oddities) has the entry 0, and the loop then takes the full rule: the
// tables never change a result, they only save work.

#include "unpack/codec_tables.h"
#include "unpack/huffman_table.h"

#include <cstdint>

inline constexpr uint32_t LZ_MAIN_FAST_BITS = 12;
inline constexpr uint32_t LZ_DISTANCE_FAST_BITS = 10;
inline constexpr uint32_t LZ_REPEAT_FAST_BITS = 8;
static_assert(QuickBitsFor(MAIN_SYMBOLS) == LZ_MAIN_FAST_BITS &&
                  QuickBitsFor(DISTANCE_SYMBOLS) == LZ_DISTANCE_FAST_BITS &&
                  QuickBitsFor(REPEAT_LENGTH_SYMBOLS) == LZ_REPEAT_FAST_BITS,
              "the fast tables are built from the Quick tables of the same width");

// Every entry keeps the bits to consume in its bits 0-5, so that a shift by the entry itself
// consumes them (x86 shifts take the count modulo 64), and is 0 where the full rule decides.
//
// Main entries: bits 6-7 the count of literals (1 to 3), each in one byte from bit 8 on; with
// a count of 0, bits 8-11 the kind below and bits 12-20 its value.
inline constexpr uint32_t LZ_FAST_LITERAL_SHIFT = 6;
enum LzFastKind : uint32_t {
  LZ_FAST_LONG = 1,   // a long match: its length (before the bonuses) in bits 12-20, to which
                      // the extra bits that follow add, their count in bits 21-23 (0 where
                      // the prefix held them)
  LZ_FAST_SYMBOL = 2, // any other main symbol, in bits 12-20
};
// Distance entries (64 bits): bits 6-10 the count of extra bits that follow (for slots above
// LAST_PLAIN_DIST_SLOT: the bits above the low four), bit 11 set when the low four bits come
// from the low-distance table, bits 32-63 the distance so far (base + 1).
inline constexpr uint64_t LZ_FAST_DIST_LOW = 1u << 11;
// Repeat-length entries: bits 6-8 the count of extra bits that follow, bits 16-24 the length
// so far (base + 2).

struct LzFastTables {
  uint32_t Main[1u << LZ_MAIN_FAST_BITS];
  uint64_t Distance[1u << LZ_DISTANCE_FAST_BITS];
  uint32_t RepeatLength[1u << LZ_REPEAT_FAST_BITS];
  // Where single literals of one code length L cover at least LZ_FLAT_SHARE of the main
  // table's prefixes (data that hardly compresses), L; else 0. The loop then looks up four
  // entries at once, as if each were such a literal, and checks that afterwards.
  uint32_t FlatLiteralBits;
};
// In 1/16ths of the prefixes: 15/16.
inline constexpr uint32_t LZ_FLAT_SHARE = 15;

// The entry of a single literal of Bits bits, in the bits LZ_FLAT_MASK selects.
[[nodiscard]] constexpr uint32_t LzFlatEntry(uint32_t Bits) {
  return Bits | (1u << LZ_FAST_LITERAL_SHIFT);
}
inline constexpr uint32_t LZ_FLAT_MASK = 63 | (3u << LZ_FAST_LITERAL_SHIFT);

// Builds the three tables from the block's main, distance and repeat-length tables (whose
// Quick tables must be built).
void BuildLzFastTables(const HuffmanTable& Main, const HuffmanTable& Distance,
                       const HuffmanTable& RepeatLength, LzFastTables& Fast);
