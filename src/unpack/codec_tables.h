#pragma once
// Tables of the LZ stream that the decoder and the encoder share: the window, the alphabets of
// the five Huffman tables, and the length and distance slots.

#include <array>
#include <cstdint>

inline constexpr uint32_t WINDOW_SIZE = 0x400000;
inline constexpr uint32_t WINDOW_MASK = WINDOW_SIZE - 1;

inline constexpr uint32_t MAX_CODE_LENGTH = 15;

inline constexpr uint32_t MAIN_SYMBOLS = 299;
inline constexpr uint32_t DISTANCE_SYMBOLS = 60;
inline constexpr uint32_t LOW_DISTANCE_SYMBOLS = 17;
inline constexpr uint32_t REPEAT_LENGTH_SYMBOLS = 28;
inline constexpr uint32_t BIT_LENGTH_SYMBOLS = 20;
// The lengths of the four coded tables travel as one sequence in this order.
inline constexpr uint32_t TABLE_LENGTHS_TOTAL =
    MAIN_SYMBOLS + DISTANCE_SYMBOLS + LOW_DISTANCE_SYMBOLS + REPEAT_LENGTH_SYMBOLS;
inline constexpr uint32_t DISTANCE_LENGTHS_AT = MAIN_SYMBOLS;
inline constexpr uint32_t LOW_DISTANCE_LENGTHS_AT = DISTANCE_LENGTHS_AT + DISTANCE_SYMBOLS;
inline constexpr uint32_t REPEAT_LENGTH_LENGTHS_AT = LOW_DISTANCE_LENGTHS_AT + LOW_DISTANCE_SYMBOLS;
static_assert(TABLE_LENGTHS_TOTAL == 404);

// Main alphabet.
inline constexpr uint32_t SYMBOL_BLOCK_END = 256;
inline constexpr uint32_t SYMBOL_FILTER = 257;
inline constexpr uint32_t SYMBOL_REPEAT_LAST = 258;
inline constexpr uint32_t SYMBOL_REPEAT_DIST = 259; // 259-262: DistHistory[0..3]
inline constexpr uint32_t SYMBOL_SHORT_MATCH = 263; // 263-270: length 2, distance 1-256
inline constexpr uint32_t SYMBOL_LONG_MATCH = 271;  // 271-298: length slots
inline constexpr uint32_t DIST_HISTORY_SIZE = 4;

// The low-distance symbol that repeats the previous low four bits for this and 15 more matches.
inline constexpr uint32_t LOW_DIST_REPEAT_SYMBOL = 16;
inline constexpr uint32_t LOW_DIST_REPEAT_COUNT = 15;
// Distance slots above this one send their low four bits through LowDistanceTable.
inline constexpr uint32_t LAST_PLAIN_DIST_SLOT = 9;

// Bit-length alphabet: 0-15 add to the previous length, 16/17 repeat the last new length,
// 18/19 write zeros.
inline constexpr uint32_t BL_REPEAT_SHORT = 16; // 3 bits: 3-10 times
inline constexpr uint32_t BL_REPEAT_LONG = 17;  // 7 bits: 11-138 times
inline constexpr uint32_t BL_ZEROS_SHORT = 18;  // 3 bits: 3-10 zeros
inline constexpr uint32_t BL_ZEROS_LONG = 19;   // 7 bits: 11-138 zeros

// Matches at and beyond these distances are coded one length shorter each.
inline constexpr uint32_t LENGTH_BONUS_DIST_1 = 0x2000;
inline constexpr uint32_t LENGTH_BONUS_DIST_2 = 0x40000;

inline constexpr uint32_t LENGTH_SLOTS = 28;
inline constexpr std::array<uint8_t, LENGTH_SLOTS> LENGTH_BASE = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  10,  12,  14,  16,  20,
    24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
inline constexpr std::array<uint8_t, LENGTH_SLOTS> LENGTH_BITS = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};

inline constexpr uint32_t SHORT_DIST_SLOTS = 8;
inline constexpr std::array<uint8_t, SHORT_DIST_SLOTS> SHORT_DIST_BASE = {0,  4,  8,   16,
                                                                          32, 64, 128, 192};
inline constexpr std::array<uint8_t, SHORT_DIST_SLOTS> SHORT_DIST_BITS = {2, 2, 3, 4, 5, 6, 6, 6};

// Distance slots per count of extra bits, 0 to 18.
inline constexpr std::array<uint8_t, 19> DIST_SLOT_COUNTS = {4, 2, 2, 2, 2, 2, 2,  2, 2, 2,
                                                             2, 2, 2, 2, 2, 2, 14, 0, 12};

struct DistSlotTables {
  std::array<uint32_t, DISTANCE_SYMBOLS> Base{};
  std::array<uint8_t, DISTANCE_SYMBOLS> Bits{};
};

constexpr DistSlotTables MakeDistSlotTables() {
  DistSlotTables T;
  uint32_t Slot = 0;
  uint32_t Base = 0;
  for (uint32_t Bits = 0; Bits < DIST_SLOT_COUNTS.size(); ++Bits) {
    for (uint32_t I = 0; I < DIST_SLOT_COUNTS[Bits]; ++I, ++Slot) {
      T.Base[Slot] = Base;
      T.Bits[Slot] = static_cast<uint8_t>(Bits);
      Base += 1u << Bits;
    }
  }
  return T;
}

inline constexpr DistSlotTables DIST_SLOTS = MakeDistSlotTables();
static_assert(DIST_SLOTS.Base[32] == 65536 && DIST_SLOTS.Bits[32] == 15);
static_assert(DIST_SLOTS.Base[34] == 0x20000 && DIST_SLOTS.Bits[47] == 16);
static_assert(DIST_SLOTS.Base[48] == 0x100000 && DIST_SLOTS.Base[59] == 0x3C0000);
static_assert(DIST_SLOTS.Base[59] + (1u << DIST_SLOTS.Bits[59]) == WINDOW_SIZE);

// The longest run of bytes one decoding step can produce (an LZ match is at most 260 bytes; a
// PPM block's long match is at most 287).
inline constexpr uint32_t MAX_STEP_LENGTH = 287;
