#pragma once
// The compact wide-name form of a name field: the narrow name, a zero byte, then the wide name
// encoded against the narrow one. The first encoded byte is a common high byte H; then flag
// bytes give, two bits per unit group, one of four modes:
//   0: one byte, a unit with high byte 0;
//   1: one byte, the low byte of a unit whose high byte is H;
//   2: two bytes, a unit, low byte first;
//   3: a run: length byte L; with bit 7 set a correction byte C follows and (L & 0x7F) + 2 units
//      are the narrow bytes at the same positions plus C with high byte H, otherwise L + 2 units
//      are the narrow bytes at the same positions.
// The archiver writes this form (pack/) and the reader decodes it; both use these constants.

#include "base/wide.h"

#include <cstddef>
#include <cstdint>

enum : unsigned {
  WIDE_MODE_LOW = 0,
  WIDE_MODE_HIGH = 1,
  WIDE_MODE_FULL = 2,
  WIDE_MODE_RUN = 3,
};
constexpr unsigned WIDE_RUN_CORRECTED = 0x80;
constexpr size_t WIDE_RUN_MIN = 2;
constexpr size_t WIDE_RUN_MAX = 0x7F + WIDE_RUN_MIN;

// Decodes Encoded into Out, which holds Capacity units, and terminates it. Narrow holds the
// narrow name's bytes (NarrowSize of them; positions beyond read as 0). At most Capacity units
// are produced and the terminator then takes the place of the last one; decoding stops where
// the encoded bytes run out. Returns the number of units before the terminator.
size_t DecodeWideName(const uint8_t* Narrow, size_t NarrowSize, const uint8_t* Encoded,
                      size_t EncodedSize, WideChar* Out, size_t Capacity);
