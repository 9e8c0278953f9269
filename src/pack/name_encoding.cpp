/*
 * Converts names between UTF-8 and UTF-16, and packs a wide name compactly against its narrow
 * form. EncodeWideName writes the commonest non-zero high byte first, then mixes mode flags with
 * data: runs derived from the narrow bytes where they pay off, single units otherwise. FlagWriter
 * appends to the same vector as the data, so each mode has to be put before its own bytes.
 */
#include "pack/name_encoding.h"

#include "archive/entry_name.h"

#include <array>

std::string WideToUtf8(const std::u16string& Wide) {
  std::string Out;
  for (size_t I = 0; I < Wide.size(); I++) {
    uint32_t C = Wide[I];
    // Only a complete surrogate pair is joined; a lone surrogate falls through and is written as
    // three bytes.
    if (C >= 0xD800 && C < 0xDC00 && I + 1 < Wide.size() && Wide[I + 1] >= 0xDC00 &&
        Wide[I + 1] < 0xE000) {
      C = 0x10000 + ((C - 0xD800) << 10) + (Wide[I + 1] - 0xDC00);
      I++;
    }
    if (C < 0x80) {
      Out += char(C);
    } else if (C < 0x800) {
      Out += char(0xC0 | (C >> 6));
      Out += char(0x80 | (C & 0x3F));
    } else if (C < 0x10000) {
      // For example, U+20AC becomes E2 82 AC.
      Out += char(0xE0 | (C >> 12));
      Out += char(0x80 | ((C >> 6) & 0x3F));
      Out += char(0x80 | (C & 0x3F));
    } else {
      Out += char(0xF0 | (C >> 18));
      Out += char(0x80 | ((C >> 12) & 0x3F));
      Out += char(0x80 | ((C >> 6) & 0x3F));
      Out += char(0x80 | (C & 0x3F));
    }
  }
  return Out;
}

std::u16string Utf8ToWideString(const std::string& Utf8) {
  std::u16string Out;
  size_t I = 0;
  const auto Continuation = [&](size_t K) {
    return I + K < Utf8.size() && (uint8_t(Utf8[I + K]) & 0xC0) == 0x80;
  };
  while (I < Utf8.size()) {
    const uint8_t C = uint8_t(Utf8[I]);
    uint32_t Code;
    size_t Length;
    if (C < 0x80) {
      Code = C;
      Length = 1;
    } else if ((C >> 5) == 6 && Continuation(1)) {
      Code = (C & 0x1Fu) << 6 | (uint8_t(Utf8[I + 1]) & 0x3Fu);
      Length = 2;
    } else if ((C >> 4) == 0xE && Continuation(1) && Continuation(2)) {
      Code =
          (C & 0x0Fu) << 12 | (uint8_t(Utf8[I + 1]) & 0x3Fu) << 6 | (uint8_t(Utf8[I + 2]) & 0x3Fu);
      Length = 3;
    } else if ((C >> 3) == 0x1E && Continuation(1) && Continuation(2) && Continuation(3)) {
      Code = (C & 0x07u) << 18 | (uint8_t(Utf8[I + 1]) & 0x3Fu) << 12 |
             (uint8_t(Utf8[I + 2]) & 0x3Fu) << 6 | (uint8_t(Utf8[I + 3]) & 0x3Fu);
      Length = 4;
    } else {
      // Malformed input ends the conversion and the part decoded so far is returned; there is no
      // error result, so callers must compare if they need to know.
      break;
    }
    I += Length;
    if (Code > 0xFFFF) {
      if (Code > 0x10FFFF) break;
      // U+1F600 becomes D83D DE00: 0xF600 >> 10 is 0x3D, and the low ten bits are 0x200.
      Out += char16_t(0xD800 + ((Code - 0x10000) >> 10));
      Out += char16_t(0xDC00 + (Code & 0x3FF));
    } else {
      Out += char16_t(Code);
    }
  }
  return Out;
}

namespace {

uint8_t NarrowAt(const std::string& Narrow, size_t Pos) {
  // Positions past the end read as 0, so a wide name may be longer than the narrow one.
  return Pos < Narrow.size() ? uint8_t(Narrow[Pos]) : 0;
}

// The high byte most units share, among those whose high byte is not 0.
uint8_t CommonHighByte(const std::u16string& Wide) {
  std::array<size_t, 256> Counts{};
  for (const char16_t Unit : Wide)
    if ((Unit >> 8) != 0) Counts[Unit >> 8]++;
  size_t Best = 0;
  // Ties go to the smaller byte, and 0 is returned when no unit has a high byte.
  for (size_t H = 1; H < Counts.size(); H++)
    if (Counts[H] > Counts[Best]) Best = H;
  return uint8_t(Best);
}

// Packs four 2-bit modes into a byte, the first in the top bits: 1, 2, 3 give 0x6C. A new flag
// byte is reserved at the current end when the last one is full. It is kept by index because
// growth of the vector may move its storage.
class FlagWriter {
public:
  explicit FlagWriter(std::vector<uint8_t>& Target) : Out(Target) {}
  void Put(unsigned Mode) {
    if (Shift < 0) {
      FlagIndex = Out.size();
      Out.push_back(0);
      Shift = 6;
    }
    Out[FlagIndex] = uint8_t(Out[FlagIndex] | (Mode << Shift));
    Shift -= 2;
  }

private:
  std::vector<uint8_t>& Out;
  size_t FlagIndex = 0;
  int Shift = -1;
};

} // namespace

std::vector<uint8_t> EncodeWideName(const std::string& Narrow, const std::u16string& Wide) {
  std::vector<uint8_t> Out;
  const uint8_t High = CommonHighByte(Wide);
  Out.push_back(High);
  FlagWriter Flags(Out);
  size_t Pos = 0;
  while (Pos < Wide.size()) {
    // A plain run: units equal to the narrow bytes at the same positions.
    size_t Plain = 0;
    // The cap keeps the stored count, Plain - WIDE_RUN_MIN, within 0x7F.
    while (Pos + Plain < Wide.size() && Plain < 0x7F + WIDE_RUN_MIN &&
           Wide[Pos + Plain] == NarrowAt(Narrow, Pos + Plain))
      Plain++;
    // A corrected run: high byte H and low byte the narrow byte plus one correction.
    size_t Corrected = 0;
    // The difference wraps modulo 256: unit 0x0410 over narrow byte 0x3F gives 0xD1.
    const uint8_t Correction = uint8_t(Wide[Pos] - NarrowAt(Narrow, Pos));
    while (Pos + Corrected < Wide.size() && Corrected < WIDE_RUN_MAX &&
           (Wide[Pos + Corrected] >> 8) == High &&
           uint8_t(Wide[Pos + Corrected] - NarrowAt(Narrow, Pos + Corrected)) == Correction)
      Corrected++;

    const char16_t Unit = Wide[Pos];
    // A corrected run costs one byte more for its correction, so it wins only when at least two
    // units longer than a usable plain run.
    if (Plain >= WIDE_RUN_MIN && Plain + 1 >= Corrected) {
      Flags.Put(WIDE_MODE_RUN);
      Out.push_back(uint8_t(Plain - WIDE_RUN_MIN));
      Pos += Plain;
    } else if (Corrected >= WIDE_RUN_MIN + 1) {
      Flags.Put(WIDE_MODE_RUN);
      Out.push_back(uint8_t(WIDE_RUN_CORRECTED | (Corrected - WIDE_RUN_MIN)));
      Out.push_back(Correction);
      Pos += Corrected;
    } else if ((Unit >> 8) == 0) {
      Flags.Put(WIDE_MODE_LOW);
      Out.push_back(uint8_t(Unit));
      Pos++;
    } else if ((Unit >> 8) == High) {
      Flags.Put(WIDE_MODE_HIGH);
      Out.push_back(uint8_t(Unit));
      Pos++;
    } else {
      Flags.Put(WIDE_MODE_FULL);
      Out.push_back(uint8_t(Unit));
      Out.push_back(uint8_t(Unit >> 8));
      Pos++;
    }
  }
  return Out;
}
