// The PPM layer's side of the Unpacker: PPM block headers and the PPM step of the main loop,
// which applies the escape protocol to the values the PPM decoder produces.

#include "unpack/unpacker.h"

bool Unpacker::StartPpmBlock() {
  if (!Ppm.PpmStartBlock(PpmReader, EscapeChar)) return Fail(UNPACK_END_PPM);
  return true;
}

bool Unpacker::DecodePpmStep() {
  const int Value = Ppm.DecodePpmSymbol();
  if (Value < 0) return Fail(UNPACK_END_PPM);
  if (Value != EscapeChar) {
    Window.Data[WindowPos++] = uint8_t(Value);
    return true;
  }
  const int Code = Ppm.DecodePpmSymbol();
  switch (Code) {
  case -1:
    return Fail(UNPACK_END_PPM);
  case PPM_ESCAPE_NEW_BLOCK:
    return ReadCodeTables();
  case PPM_ESCAPE_END:
    LastEnd = UNPACK_END_OF_ENTRY;
    return false;
  case PPM_ESCAPE_FILTER:
    return ReadFilterRecordPpm();
  case PPM_ESCAPE_LONG_MATCH: {
    uint32_t Values[4];
    for (uint32_t& V : Values) {
      const int Next = Ppm.DecodePpmSymbol();
      if (Next < 0) return Fail(UNPACK_END_PPM);
      V = uint32_t(Next);
    }
    const uint32_t Distance =
        (Values[0] << 16) + (Values[1] << 8) + Values[2] + PPM_LONG_MATCH_MIN_DISTANCE;
    WindowPos = CopyMatch(Window.Data, WindowPos, Values[3] + PPM_LONG_MATCH_MIN_LENGTH, Distance);
    return true;
  }
  case PPM_ESCAPE_RUN: {
    const int Length = Ppm.DecodePpmSymbol();
    if (Length < 0) return Fail(UNPACK_END_PPM);
    WindowPos = CopyMatch(Window.Data, WindowPos, uint32_t(Length) + PPM_RUN_MIN_LENGTH, 1);
    return true;
  }
  default: // escape 1 and every unassigned code: the escape character is a literal
    Window.Data[WindowPos++] = uint8_t(EscapeChar);
    return true;
  }
}
