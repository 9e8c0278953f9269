/*
 * Finds earlier occurrences of the bytes at a position, trying the cheapest table first and
 * reporting only matches that get longer. Find looks up the newest position with the same two
 * bytes, then the newest with the same 3-byte hash, then walks the chain of positions sharing the
 * 4-byte hash. It inserts its own position last, so that it cannot match itself. Skip only
 * inserts, and Shift rebases the heads and the chain together.
 */
#include "pack/match_finder.h"

#include "unpack/codec_tables.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t HASH4_BITS = 20;
constexpr uint32_t HASH3_BITS = 16;
// Twice the window, so a chain link is never overwritten while its target is in reach.
constexpr uint32_t CHAIN_SIZE = 2 * WINDOW_SIZE;
// Masking equals a modulo only while CHAIN_SIZE is a power of two.
constexpr uint32_t CHAIN_MASK = CHAIN_SIZE - 1;
constexpr uint32_t SHORT_MATCH_REACH = 256;

uint32_t Read32(const uint8_t* P) {
  uint32_t V;
  std::memcpy(&V, P, 4);
  return V;
}
uint32_t HashOf4(const uint8_t* P) {
  return (Read32(P) * 2654435761u) >> (32 - HASH4_BITS);
}
uint32_t HashOf3(const uint8_t* P) {
  // Reads four bytes to hash three, so callers need at least four bytes before End.
  return ((Read32(P) & 0xFFFFFF) * 2246822519u) >> (32 - HASH3_BITS);
}
uint32_t HashOf2(const uint8_t* P) {
  return P[0] | (uint32_t{P[1]} << 8);
}

} // namespace

MatchFinder::MatchFinder(uint32_t ChainLinks, uint32_t Nice)
    : MaxChain(ChainLinks), NiceLength(std::min(Nice, MATCH_MAX_LENGTH)) {
  Reset();
}

void MatchFinder::Reset() {
  Head4.assign(1u << HASH4_BITS, 0);
  Head3.assign(1u << HASH3_BITS, 0);
  Head2.assign(1u << 16, 0);
  Chain.assign(CHAIN_SIZE, 0);
}

void MatchFinder::Insert(const uint8_t*, uint32_t Pos, uint32_t Hash4, uint32_t Hash3,
                         uint32_t Hash2) {
  Chain[Pos & CHAIN_MASK] = Head4[Hash4];
  Head4[Hash4] = Pos + 1;
  Head3[Hash3] = Pos + 1;
  Head2[Hash2] = Pos + 1;
}

void MatchFinder::Skip(const uint8_t* Data, uint32_t Pos, uint32_t End) {
  if (End - Pos < 4) {
    if (End - Pos >= 2) Head2[HashOf2(Data + Pos)] = Pos + 1;
    return;
  }
  Insert(Data, Pos, HashOf4(Data + Pos), HashOf3(Data + Pos), HashOf2(Data + Pos));
}

uint32_t MatchFinder::Find(const uint8_t* Data, uint32_t Pos, uint32_t End, uint32_t MaxLength,
                           MatchCandidate* Out) {
  const uint32_t Avail = std::min(End - Pos, MaxLength);
  if (Avail < MATCH_MIN_LENGTH) {
    Skip(Data, Pos, End);
    return 0;
  }
  const uint8_t* const Cur = Data + Pos;
  uint32_t Count = 0;
  uint32_t Best = 1;

  const uint32_t Hash2 = HashOf2(Cur);
  if (const uint32_t C = Head2[Hash2]; C != 0 && Pos - (C - 1) <= SHORT_MATCH_REACH) {
    // Same two bytes by construction of the table.
    Out[Count++] = {2, Pos - (C - 1)};
    Best = 2;
  }
  if (End - Pos < 4) {
    Head2[Hash2] = Pos + 1;
    return Count;
  }
  const uint32_t Hash3 = HashOf3(Cur);
  const uint32_t Hash4 = HashOf4(Cur);
  if (const uint32_t C = Head3[Hash3]; C != 0 && Pos - (C - 1) <= WINDOW_SIZE) {
    const uint32_t Len = CommonLength(Data + C - 1, Cur, Avail);
    if (Len >= 3 && Len > Best) {
      Out[Count++] = {Len, Pos - (C - 1)};
      Best = Len;
    }
  }
  // Best < Avail keeps the probe at index Best in the loop inside the permitted range.
  if (Best < NiceLength && Best < Avail) {
    uint32_t C = Head4[Hash4];
    for (uint32_t Steps = MaxChain; C != 0 && Steps > 0; --Steps) {
      const uint32_t Cand = C - 1;
      const uint32_t Distance = Pos - Cand;
      if (Distance > WINDOW_SIZE) break;
      const uint8_t* const P = Data + Cand;
      // A candidate that differs at index Best cannot beat the current match; the 4-byte compare
      // then drops hash collisions.
      if (P[Best] == Cur[Best] && Read32(P) == Read32(Cur)) {
        const uint32_t Len = CommonLength(P, Cur, Avail);
        if (Len > Best) {
          // A longer match at a larger distance replaces a shorter candidate of equal length.
          Out[Count++] = {Len, Distance};
          Best = Len;
          if (Len >= NiceLength || Len >= Avail) break;
        }
      }
      const uint32_t Next = Chain[Cand & CHAIN_MASK];
      // Links have to lead to strictly older positions, so an empty or newer entry ends the walk.
      if (Next == 0 || Next - 1 >= Cand) break;
      C = Next;
    }
  }
  Insert(Data, Pos, Hash4, Hash3, Hash2);
  return Count;
}

void MatchFinder::Shift(uint32_t Delta) {
  const auto Move = [Delta](std::vector<uint32_t>& Table) {
    // With Delta 100, the stored 101 (position 100) becomes 1 (position 0), while 100 (position
    // 99) becomes 0, the empty mark.
    for (uint32_t& V : Table)
      V = V > Delta ? V - Delta : 0;
  };
  Move(Head4);
  Move(Head3);
  Move(Head2);
  // Chain slots are indexed by position: rotate them along with the positions.
  std::vector<uint32_t> Moved(CHAIN_SIZE, 0);
  for (uint32_t I = 0; I < CHAIN_SIZE; ++I) {
    const uint32_t V = Chain[I];
    // I - Delta may wrap below zero; the mask brings it back to the slot of the moved position.
    Moved[(I - Delta) & CHAIN_MASK] = V > Delta ? V - Delta : 0;
  }
  Chain.swap(Moved);
}
