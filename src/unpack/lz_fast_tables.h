#pragma once
// Lookup tables of the LZ decoder's inner loop, derived from the canonical tables of a block.
//
// They cache what DecodeSymbol and the extra-bit reads after it give for every prefix of the
// next input bits that settles the result on its own: one or two literals, or a long match's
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

// Main entries: bits 0-3 the bits to consume, 4-7 the kind, 8 up what the kind says.
enum LzFastKind : uint32_t {
  LZ_FAST_LITERAL = 1,    // one literal in bits 8-15
  LZ_FAST_LITERALS = 2,   // two literals, bits 8-15 then 16-23
  LZ_FAST_LONG = 3,       // a long match of the length in bits 8-16 (before the bonuses)
  LZ_FAST_LONG_EXTRA = 4, // a long match: length base in bits 8-16, then the extra bits
                          // whose count is in bits 20-22 follow
  LZ_FAST_SYMBOL = 5,     // any other main symbol, in bits 8-16
};
// Distance entries: bits 0-3 the bits to consume, 4-8 the count of extra bits that follow
// (for slots above LAST_PLAIN_DIST_SLOT: the bits above the low four), bit 9 set when the low
// four bits come from the low-distance table, bits 10-31 the distance so far (base + 1).
inline constexpr uint32_t LZ_FAST_DIST_LOW = 1u << 9;
// Repeat-length entries: bits 0-3 the bits to consume, 4-6 the count of extra bits that follow,
// bits 8-16 the length so far (base + 2).

struct LzFastTables {
  uint32_t Main[1u << LZ_MAIN_FAST_BITS];
  uint32_t Distance[1u << LZ_DISTANCE_FAST_BITS];
  uint32_t RepeatLength[1u << LZ_REPEAT_FAST_BITS];
};

// Builds the three tables from the block's main, distance and repeat-length tables (whose
// Quick tables must be built).
void BuildLzFastTables(const HuffmanTable& Main, const HuffmanTable& Distance,
                       const HuffmanTable& RepeatLength, LzFastTables& Fast);
