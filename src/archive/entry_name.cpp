/*
 * Expands the encoded name in one pass. Count is both the output length and the position in the
 * narrow name that runs copy from, so units of every mode advance it. Input that ends early keeps
 * the units decoded so far.
 */
#include "archive/entry_name.h"

size_t DecodeWideName(const uint8_t* Narrow, size_t NarrowSize, const uint8_t* Encoded,
                      size_t EncodedSize, WideChar* Out, size_t Capacity) {
  if (Capacity == 0) return 0;
  size_t In = 0;
  size_t Count = 0;
  const auto NarrowAt = [&](size_t Pos) -> unsigned { return Pos < NarrowSize ? Narrow[Pos] : 0; };
  if (EncodedSize == 0) {
    Out[0] = 0;
    return 0;
  }
  const unsigned High = Encoded[In++];
  unsigned Flags = 0;
  int FlagBits = 0;
  while (In < EncodedSize && Count < Capacity) {
    if (FlagBits == 0) {
      Flags = Encoded[In++];
      FlagBits = 8;
      // A flag byte can be the last byte; without this test the mode's first read would pass the
      // end.
      if (In >= EncodedSize) break;
    }
    // Modes come from the top bits down: 0x1B gives 0, 1, 2, 3.
    const unsigned Mode = Flags >> 6;
    Flags = (Flags << 2) & 0xFF;
    FlagBits -= 2;
    switch (Mode) {
    case WIDE_MODE_LOW:
      Out[Count++] = WideChar(Encoded[In++]);
      break;
    case WIDE_MODE_HIGH:
      Out[Count++] = WideChar(Encoded[In++] | (High << 8));
      break;
    case WIDE_MODE_FULL:
      if (In + 1 >= EncodedSize) {
        In = EncodedSize;
        break;
      }
      Out[Count++] = WideChar(Encoded[In] | (Encoded[In + 1] << 8));
      In += 2;
      break;
    default: {
      const unsigned Length = Encoded[In++];
      if ((Length & WIDE_RUN_CORRECTED) != 0) {
        if (In >= EncodedSize) break;
        const unsigned Correction = Encoded[In++];
        for (size_t N = (Length & 0x7F) + WIDE_RUN_MIN; N > 0 && Count < Capacity; N--, Count++)
          Out[Count] = WideChar(((NarrowAt(Count) + Correction) & 0xFF) | (High << 8));
      } else {
        for (size_t N = Length + WIDE_RUN_MIN; N > 0 && Count < Capacity; N--, Count++)
          Out[Count] = WideChar(NarrowAt(Count));
      }
      break;
    }
    }
  }
  // A full buffer gives up its last unit: Capacity 4 with four units decoded returns 3.
  if (Count >= Capacity) Count = Capacity - 1;
  Out[Count] = 0;
  return Count;
}
