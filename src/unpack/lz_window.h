#pragma once
// The 4 MB sliding window and the match copy. Every position is kept modulo WINDOW_SIZE.

#include "unpack/codec_tables.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// Bytes after the window, for the 8- and 16-byte steps of copies that end at its end.
inline constexpr uint32_t WINDOW_SLACK = 32;
// How far past a match CopyMatchFast may write: its two fixed 16-byte steps cover a match of 2.
inline constexpr uint32_t COPY_OVERRUN = 30;
static_assert(COPY_OVERRUN < WINDOW_SLACK);
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the short copy masks little-endian words");

class LzWindow {
public:
  LzWindow() = default;
  ~LzWindow();
  LzWindow(const LzWindow&) = delete;
  LzWindow& operator=(const LzWindow&) = delete;

  // Allocates and clears the window (and its slack) once; an allocation failure ends the run (out
  // of memory).
  void Allocate();
  [[nodiscard]] bool IsAllocated() const { return Data != nullptr; }

  uint8_t* Data = nullptr;
};

// Copies Length bytes from Src to Dst, in increasing order, as a byte-by-byte copy would: a source
// that overlaps the destination from below repeats its last Dst - Src bytes. Only the bytes of
// the match change, but a short copy may read up to 8 bytes from Src and Dst and store the
// bytes after the match back unchanged: both need WINDOW_SLACK readable bytes after them.
inline void CopyOverlapping(uint8_t* Dst, const uint8_t* Src, size_t Length) {
  const ptrdiff_t Gap = Dst - Src;
  if (Gap < 0) {
    // The source lies ahead: a byte copy never reads what it wrote, which is memmove's result.
    std::memmove(Dst, Src, Length);
    return;
  }
  if (Gap >= 16 && Length >= 16) {
    // Each 16-byte step reads only finished bytes; the last step may redo a few bytes with the
    // same values instead of writing past the end.
    size_t I = 0;
    do {
      std::memcpy(Dst + I, Src + I, 16);
      I += 16;
    } while (I + 16 <= Length);
    std::memcpy(Dst + Length - 16, Src + Length - 16, 16);
    return;
  }
  if (Gap >= 8 && Length >= 8) {
    size_t I = 0;
    do {
      std::memcpy(Dst + I, Src + I, 8);
      I += 8;
    } while (I + 8 <= Length);
    std::memcpy(Dst + Length - 8, Src + Length - 8, 8);
    return;
  }
  if (Gap >= 8 && Length < 8) {
    // Short and apart: one 8-byte store that keeps the bytes after the match as they were
    // (they may be the oldest bytes of the window, still in reach of a later match).
    uint64_t From, Old;
    std::memcpy(&From, Src, 8);
    std::memcpy(&Old, Dst, 8);
    const uint64_t Keep = ~uint64_t{0} << (8 * Length); // little-endian: the bytes past Length
    const uint64_t Value = (From & ~Keep) | (Old & Keep);
    std::memcpy(Dst, &Value, 8);
    return;
  }
  if (Gap == 1) {
    std::memset(Dst, *Src, Length);
    return;
  }
  for (size_t I = 0; I < Length; ++I)
    Dst[I] = Src[I];
}

// The window's match copy: Length bytes from Distance (1 to WINDOW_SIZE) back, starting at Pos.
// Returns the position after the match, modulo the window size.
inline uint32_t CopyMatch(uint8_t* Window, uint32_t Pos, uint32_t Length, uint32_t Distance) {
  const uint32_t Src = (Pos - Distance) & WINDOW_MASK;
  if (Src + Length <= WINDOW_SIZE && Pos + Length <= WINDOW_SIZE) {
    CopyOverlapping(Window + Pos, Window + Src, Length);
    return (Pos + Length) & WINDOW_MASK;
  }
  for (uint32_t I = 0; I < Length; ++I)
    Window[(Pos + I) & WINDOW_MASK] = Window[(Src + I) & WINDOW_MASK];
  return (Pos + Length) & WINDOW_MASK;
}

// CopyMatch for the decoder's inner loop, with the same result. Where neither run crosses the
// end of the window it copies in 8- or 16-byte steps that may run up to 30 bytes past the
// match (a match of up to 32 bytes at a distance of 16 or more is two fixed 16-byte steps, with
// no loop branch). With Wrapped (the bytes after the match are history still in reach of a
// match at the largest distance) it puts those bytes back afterwards; before the window has
// wrapped they were never produced and are overwritten before anything reads them.
template <bool Wrapped>
inline uint32_t CopyMatchFast(uint8_t* Window, uint32_t Pos, uint32_t Length, uint32_t Distance) {
  const uint32_t Src = (Pos - Distance) & WINDOW_MASK;
  if (Src + Length > WINDOW_SIZE || Pos + Length > WINDOW_SIZE) [[unlikely]]
    return CopyMatch(Window, Pos, Length, Distance);
  uint8_t* const Dst = Window + Pos;
  const uint8_t* const From = Window + Src;
  uint8_t After[COPY_OVERRUN];
  if (Wrapped) std::memcpy(After, Dst + Length, COPY_OVERRUN);
  // Each step reads only bytes that are final: ones before the destination at least a step
  // back, or ones ahead of it (an older source across the window's end).
  if (Src > Pos || Distance >= 16) [[likely]] {
    // Through a register: a source ahead by less than a step overlaps the step's destination.
    const auto Step = [&](size_t I) {
      uint8_t Bytes[16];
      std::memcpy(Bytes, From + I, 16);
      std::memcpy(Dst + I, Bytes, 16);
    };
    Step(0);
    Step(16);
    for (size_t I = 32; I < Length; I += 16)
      Step(I);
  } else if (Distance >= 8) {
    size_t I = 0;
    do {
      std::memcpy(Dst + I, From + I, 8);
      I += 8;
    } while (I < Length);
  } else if (Distance == 1 || Distance == 2 || Distance == 4) {
    // The period divides a word, so one word repeats. (A damaged stream's distance of 0
    // takes the byte loop, which leaves the bytes as they are.)
    constexpr uint64_t REPEAT[5] = {0, 0x0101010101010101ull, 0x0001000100010001ull, 0,
                                    0x0000000100000001ull};
    uint64_t Word;
    std::memcpy(&Word, From, 8);
    Word = (Word & (~uint64_t{0} >> (64 - 8 * Distance))) * REPEAT[Distance];
    size_t I = 0;
    do {
      std::memcpy(Dst + I, &Word, 8);
      I += 8;
    } while (I < Length);
  } else {
    for (size_t I = 0; I < Length; ++I)
      Dst[I] = From[I];
  }
  if (Wrapped) std::memcpy(Dst + Length, After, COPY_OVERRUN);
  return (Pos + Length) & WINDOW_MASK;
}
