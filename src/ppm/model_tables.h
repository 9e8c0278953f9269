#pragma once
// Constants and read-only tables of the PPM model. All of them are fixed by the model: changing
// any value changes the coded stream.

#include <array>
#include <cstdint>

inline constexpr uint32_t PPM_UNIT_SIZE = 12; // bytes per allocation unit
inline constexpr int PPM_INDEX_COUNT = 38;    // block-size classes of the sub-allocator
inline constexpr int PPM_MAX_ORDER = 64;      // also bounds the successor-building stack
inline constexpr uint32_t PPM_MAX_FREQ = 124; // a larger frequency triggers rescaling
inline constexpr int PPM_INT_BITS = 7;
inline constexpr int PPM_PERIOD_BITS = 7;
inline constexpr int PPM_TOT_BITS = PPM_INT_BITS + PPM_PERIOD_BITS;
inline constexpr uint32_t PPM_INTERVAL = 1u << PPM_INT_BITS;
inline constexpr uint32_t PPM_BIN_SCALE = 1u << PPM_TOT_BITS; // binary contexts code against this
// The smallest model memory the model accepts: the root context and its 256 states must fit.
inline constexpr uint32_t PPM_MIN_MEMORY = 2048;
// The largest: every reference is a 32-bit offset from the start of the model memory.
inline constexpr uint32_t PPM_MAX_MEMORY = 0xFFFFFFFFu - 36;

namespace ppm_tables {

// Units per size class: 1-4 in steps of 1, then 6-12 by 2, 15-24 by 3 and 28-128 by 4.
constexpr std::array<uint8_t, PPM_INDEX_COUNT> MakeIndexToUnits() {
  std::array<uint8_t, PPM_INDEX_COUNT> Table{};
  const int Steps[4] = {1, 2, 3, 4};
  const int Counts[4] = {4, 4, 4, 26};
  int Index = 0;
  int Units = 0;
  for (int Group = 0; Group < 4; Group++)
    for (int K = 0; K < Counts[Group]; K++) {
      Units += Steps[Group];
      Table[Index++] = uint8_t(Units);
    }
  return Table;
}

inline constexpr std::array<uint8_t, PPM_INDEX_COUNT> INDEX_TO_UNITS = MakeIndexToUnits();

// For N = 1..128 units, entry N - 1 is the smallest class that holds N units.
constexpr std::array<uint8_t, 128> MakeUnitsToIndex() {
  std::array<uint8_t, 128> Table{};
  int Index = 0;
  for (int N = 1; N <= 128; N++) {
    while (INDEX_TO_UNITS[Index] < N)
      Index++;
    Table[N - 1] = uint8_t(Index);
  }
  return Table;
}

inline constexpr std::array<uint8_t, 128> UNITS_TO_INDEX = MakeUnitsToIndex();

static_assert(INDEX_TO_UNITS[11] == 24 && INDEX_TO_UNITS[12] == 28 && INDEX_TO_UNITS[37] == 128);

// Binary-context column for the symbol count of the suffix (minus one).
constexpr std::array<uint8_t, 256> MakeNumStatsToBinaryIndex() {
  std::array<uint8_t, 256> Table{};
  Table[0] = 0;
  Table[1] = 2;
  for (int N = 2; N < 11; N++)
    Table[N] = 4;
  for (int N = 11; N < 256; N++)
    Table[N] = 6;
  return Table;
}

inline constexpr std::array<uint8_t, 256> NS_TO_BS_INDEX = MakeNumStatsToBinaryIndex();

// SEE row for the count of unmasked symbols (minus one): 0, 1, 2, then value V >= 3 repeated
// V - 2 times.
constexpr std::array<uint8_t, 256> MakeNumStatsToIndex() {
  std::array<uint8_t, 256> Table{};
  int N = 0;
  for (; N < 3; N++)
    Table[N] = uint8_t(N);
  int Value = 3;
  int Left = 1;
  for (; N < 256; N++) {
    Table[N] = uint8_t(Value);
    if (--Left == 0) Left = ++Value - 2;
  }
  return Table;
}

inline constexpr std::array<uint8_t, 256> NS_TO_INDEX = MakeNumStatsToIndex();
static_assert(NS_TO_INDEX[233] == 23 && NS_TO_INDEX[234] == 24 && NS_TO_INDEX[255] == 24);

inline constexpr uint8_t HighBitsFlag(uint32_t Symbol) {
  return Symbol >= 0x40 ? 8 : 0;
}

inline constexpr uint8_t EXP_ESCAPE[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};
inline constexpr uint16_t INIT_BIN_ESC[8] = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3,
                                             0x64A1, 0x5ABC, 0x6632, 0x6051};

} // namespace ppm_tables
