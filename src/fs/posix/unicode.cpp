/*
 * Converts between UTF-8 and code points and maps letters to upper case by fixed ranges, without
 * the process locale. DecodeUtf8 moves at least one byte forward even on bad input, so a loop over
 * a string always ends.
 */
#include "fs/posix/unicode.h"

const char* DecodeUtf8(const char* S, uint32_t& CodePoint) {
  const uint8_t* P = reinterpret_cast<const uint8_t*>(S);
  const uint8_t Lead = P[0];
  if (Lead < 0x80) {
    CodePoint = Lead;
    return S + 1;
  }
  int Trail;
  uint32_t Value;
  uint32_t Minimum;
  // C0 and C1 could only start overlong forms, so they fall through to the invalid case. Minimum
  // is the least value that needs this length.
  if (Lead >= 0xC2 && Lead <= 0xDF) {
    Trail = 1, Value = Lead & 0x1F, Minimum = 0x80;
  } else if (Lead >= 0xE0 && Lead <= 0xEF) {
    Trail = 2, Value = Lead & 0x0F, Minimum = 0x800;
  } else if (Lead >= 0xF0 && Lead <= 0xF4) {
    Trail = 3, Value = Lead & 0x07, Minimum = 0x10000;
  } else {
    CodePoint = INVALID_UTF8_BYTE + Lead;
    return S + 1;
  }
  // E2 82 AC gives 2, then 0x82, then 0x20AC. A terminator is no trail byte, so a cut sequence
  // stops here before anything behind the string is read.
  for (int I = 1; I <= Trail; I++) {
    if ((P[I] & 0xC0) != 0x80) {
      CodePoint = INVALID_UTF8_BYTE + Lead;
      return S + 1;
    }
    Value = Value << 6 | (P[I] & 0x3F);
  }
  if (Value < Minimum || Value > 0x10FFFF || (Value >= 0xD800 && Value <= 0xDFFF)) {
    CodePoint = INVALID_UTF8_BYTE + Lead;
    return S + 1;
  }
  CodePoint = Value;
  return S + 1 + Trail;
}

size_t Utf8Size(uint32_t CodePoint) {
  return CodePoint < 0x80 ? 1 : CodePoint < 0x800 ? 2 : CodePoint < 0x10000 ? 3 : 4;
}

void EncodeUtf8(uint32_t C, char* Out) {
  if (C < 0x80) {
    Out[0] = char(C);
  } else if (C < 0x800) {
    Out[0] = char(0xC0 | C >> 6);
    Out[1] = char(0x80 | (C & 0x3F));
  } else if (C < 0x10000) {
    Out[0] = char(0xE0 | C >> 12);
    Out[1] = char(0x80 | ((C >> 6) & 0x3F));
    Out[2] = char(0x80 | (C & 0x3F));
  } else {
    Out[0] = char(0xF0 | C >> 18);
    Out[1] = char(0x80 | ((C >> 12) & 0x3F));
    Out[2] = char(0x80 | ((C >> 6) & 0x3F));
    Out[3] = char(0x80 | (C & 0x3F));
  }
}

uint32_t UpperCodePoint(uint32_t C) {
  if (C >= 'a' && C <= 'z') return C - 0x20;
  if (C < 0xB5) return C;
  if (C == 0xB5) return 0x39C;
  if (C >= 0xE0 && C <= 0xFE && C != 0xF7) return C - 0x20;
  if (C == 0xFF) return 0x178;
  // Latin Extended-A: mostly pairs of an upper-case letter and the lower-case one after it.
  if ((C >= 0x100 && C <= 0x12F) || (C >= 0x132 && C <= 0x137) || (C >= 0x14A && C <= 0x177))
    return C & ~1u;
  // In these ranges the upper-case letter is the odd one: 0x13A becomes 0x139.
  if ((C >= 0x139 && C <= 0x148) || (C >= 0x179 && C <= 0x17E)) return (C & 1) != 0 ? C : C - 1;
  if (C == 0x131) return 'I';
  if (C == 0x17F) return 'S';
  if (C == 0x192) return 0x191;
  // Greek.
  if (C == 0x3AC) return 0x386;
  if (C >= 0x3AD && C <= 0x3AF) return C - 0x25;
  // Final sigma shares its capital with 0x3C3 and must be handled before the range below, which
  // would give 0x3A2.
  if (C == 0x3C2) return 0x3A3;
  if (C >= 0x3B1 && C <= 0x3CB) return C - 0x20;
  if (C == 0x3CC) return 0x38C;
  if (C == 0x3CD || C == 0x3CE) return C - 0x3F;
  // Cyrillic.
  if (C >= 0x430 && C <= 0x44F) return C - 0x20;
  // These lie 0x50 above their capitals, not 0x20: 0x451 becomes 0x401.
  if (C >= 0x450 && C <= 0x45F) return C - 0x50;
  if ((C >= 0x460 && C <= 0x481) || (C >= 0x48A && C <= 0x4BF)) return C & ~1u;
  return C;
}
