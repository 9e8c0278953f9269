#include "unpack/lz_window.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// The match copy as the format defines it: one byte after another, modulo the window.
void ReferenceCopy(std::vector<uint8_t>& W, uint32_t Pos, uint32_t Length, uint32_t Distance) {
  for (uint32_t I = 0; I < Length; ++I)
    W[(Pos + I) & WINDOW_MASK] = W[(Pos - Distance + I) & WINDOW_MASK];
}

// Every short distance (0, a damaged stream's, included) and the lengths around each step
// size, at positions inside the window, at its end and at its start (a source across the
// end). After a wrap every byte outside the match must keep its value; before, only the
// bytes before the match count.
template <bool Wrapped> void CheckAgainstReference() {
  LzWindow Window;
  Window.Allocate();
  std::vector<uint8_t> Expected(WINDOW_SIZE);
  for (uint32_t I = 0; I < WINDOW_SIZE; ++I)
    Expected[I] = static_cast<uint8_t>(I * 7 + (I >> 8));
  std::memcpy(Window.Data, Expected.data(), WINDOW_SIZE);

  const uint32_t Positions[] = {4096, WINDOW_SIZE - 300, WINDOW_SIZE - 40, WINDOW_SIZE - 3, 5};
  const uint32_t Lengths[] = {2, 3, 7, 8, 9, 15, 16, 17, 31, 32, 33, 48, 63, 260};
  std::vector<uint32_t> Distances;
  for (uint32_t D = 0; D <= 40; ++D)
    Distances.push_back(D);
  for (uint32_t D : {100u, 0x2000u, WINDOW_SIZE - 20, WINDOW_SIZE - 1, WINDOW_SIZE})
    Distances.push_back(D);

  for (uint32_t Pos : Positions) {
    for (uint32_t Length : Lengths) {
      for (uint32_t Distance : Distances) {
        ReferenceCopy(Expected, Pos, Length, Distance);
        const uint32_t End = CopyMatchFast<Wrapped>(Window.Data, Pos, Length, Distance);
        ASSERT_EQ(End, (Pos + Length) & WINDOW_MASK);
        // Check the match and the 64 bytes on either side of it.
        for (uint32_t I = 0; I < Length + 128; ++I) {
          const uint32_t At = (Pos - 64 + I) & WINDOW_MASK;
          const bool After = I >= 64 + Length;
          if (!Wrapped && After) {
            Window.Data[At] = Expected[At];
            continue;
          }
          ASSERT_EQ(Window.Data[At], Expected[At])
              << "Pos " << Pos << " Length " << Length << " Distance " << Distance << " byte " << I;
        }
      }
    }
  }
}

TEST(LzWindowTest, FastCopyMatchesByteCopyBeforeTheWrap) {
  CheckAgainstReference<false>();
}

TEST(LzWindowTest, FastCopyMatchesByteCopyAndKeepsHistoryAfterTheWrap) {
  CheckAgainstReference<true>();
}

} // namespace
