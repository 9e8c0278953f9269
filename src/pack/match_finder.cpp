/*
 * Indexes buffer positions by the two, three and four bytes that start there and looks up earlier
 * matches through those tables. Find and Skip dispatch on the Tree flag to a chain or tree
 * instantiation, and both record the position as far as its remaining bytes allow. A search goes
 * from the 2-byte to the 3-byte table and then to the 4-byte chain or tree, carrying the best
 * length along so that later stages report only longer matches. Old heads are read before they are
 * overwritten, or a position would find itself.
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
// Masking stands in for a modulo, which holds only while CHAIN_SIZE is a power of two.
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
// Hashes three bytes but loads four, so callers need four readable bytes even for this table.
uint32_t HashOf3(const uint8_t* P) {
  return ((Read32(P) & 0xFFFFFF) * 2246822519u) >> (32 - HASH3_BITS);
}
// The two bytes are the index itself, so this table has no collisions and a hit needs no
// comparison.
uint32_t HashOf2(const uint8_t* P) {
  return P[0] | (uint32_t{P[1]} << 8);
}

} // namespace

MatchFinder::MatchFinder(uint32_t ChainLinks, uint32_t Nice, bool BinaryTree)
    : MaxChain(ChainLinks), NiceLength(std::min(Nice, MATCH_MAX_LENGTH)), Tree(BinaryTree) {
  Reset();
}

void MatchFinder::Reset() {
  Head4.assign(1u << HASH4_BITS, 0);
  Head3.assign(1u << HASH3_BITS, 0);
  Head2.assign(1u << 16, 0);
  Chain.assign(CHAIN_SIZE, 0);
  // Larger stays empty in chain mode, so code that indexes it must be limited to tree mode.
  if (Tree) Larger.assign(CHAIN_SIZE, 0);
}

uint32_t MatchFinder::TreeInsert(const uint8_t* Data, uint32_t Pos, uint32_t End, uint32_t Root,
                                 uint32_t Best, uint32_t MaxLength, MatchCandidate* Out) {
  // Nodes are compared over at most Limit bytes; a node equal that far is replaced by Pos.
  const uint32_t Limit = std::min(End - Pos, NiceLength);
  const uint8_t* const Cur = Data + Pos;
  uint32_t* SmallerSlot = &Chain[Pos & CHAIN_MASK]; // where the next smaller node hangs
  uint32_t* LargerSlot = &Larger[Pos & CHAIN_MASK];
  // Every node below SmallerSlot shares SmallerLen bytes with Cur, below LargerSlot LargerLen.
  uint32_t SmallerLen = 0;
  uint32_t LargerLen = 0;
  uint32_t Count = 0;
  uint32_t C = Root;
  for (uint32_t Steps = MaxChain;; --Steps) {
    // Children are older than their parent, so once a node is out of the window its whole subtree
    // is too. Both open slots are closed with 0 to end the tree cleanly.
    if (C == 0 || Steps == 0 || Pos - (C - 1) > WINDOW_SIZE) {
      *SmallerSlot = *LargerSlot = 0;
      break;
    }
    const uint32_t Cand = C - 1;
    const uint8_t* const P = Data + Cand;
    // C sorts between the two bounds, so it shares at least the shorter of their prefixes: with 5
    // and 3 bytes known, comparison resumes at byte 3.
    uint32_t Len = std::min(SmallerLen, LargerLen);
    Len += CommonLength(P + Len, Cur + Len, Limit - Len);
    // SkipWith passes a MaxLength of 0, which keeps this false, so its null Out is not written.
    if (Len > Best && Best < MaxLength) {
      Best = std::min(Len, MaxLength);
      Out[Count++] = {Best, Pos - Cand};
    }
    // Must come before the byte comparison below, since Cur[Limit] may lie at End.
    if (Len >= Limit) {
      // Pos takes the place of the equal node and its subtrees.
      *SmallerSlot = Chain[Cand & CHAIN_MASK];
      *LargerSlot = Larger[Cand & CHAIN_MASK];
      break;
    }
    // C and its smaller side belong under the smaller slot; only its larger side can still
    // straddle Cur, so that child is the next to be split. The other branch mirrors this.
    if (P[Len] < Cur[Len]) {
      *SmallerSlot = C;
      SmallerSlot = &Larger[Cand & CHAIN_MASK];
      SmallerLen = Len;
      C = *SmallerSlot;
    } else {
      *LargerSlot = C;
      LargerSlot = &Chain[Cand & CHAIN_MASK];
      LargerLen = Len;
      C = *LargerSlot;
    }
  }
  return Count;
}

void MatchFinder::Insert(const uint8_t*, uint32_t Pos, uint32_t Hash4, uint32_t Hash3,
                         uint32_t Hash2) {
  // Link to the old head first; the next line replaces it.
  Chain[Pos & CHAIN_MASK] = Head4[Hash4];
  Head4[Hash4] = Pos + 1;
  Head3[Hash3] = Pos + 1;
  Head2[Hash2] = Pos + 1;
}

void MatchFinder::Skip(const uint8_t* Data, uint32_t Pos, uint32_t End) {
  if (Tree)
    SkipWith<true>(Data, Pos, End);
  else
    SkipWith<false>(Data, Pos, End);
}

uint32_t MatchFinder::Find(const uint8_t* Data, uint32_t Pos, uint32_t End, uint32_t MaxLength,
                           MatchCandidate* Out) {
  return Tree ? FindWith<true>(Data, Pos, End, MaxLength, Out)
              : FindWith<false>(Data, Pos, End, MaxLength, Out);
}

template <bool InTree> void MatchFinder::SkipWith(const uint8_t* Data, uint32_t Pos, uint32_t End) {
  if (End - Pos < 4) {
    if (End - Pos >= 2) Head2[HashOf2(Data + Pos)] = Pos + 1;
    if constexpr (InTree) Chain[Pos & CHAIN_MASK] = Larger[Pos & CHAIN_MASK] = 0;
    return;
  }
  if constexpr (InTree) {
    const uint32_t Hash4 = HashOf4(Data + Pos);
    const uint32_t Root = Head4[Hash4];
    Head4[Hash4] = Pos + 1;
    Head3[HashOf3(Data + Pos)] = Pos + 1;
    Head2[HashOf2(Data + Pos)] = Pos + 1;
    (void)TreeInsert(Data, Pos, End, Root, MATCH_MAX_LENGTH, 0, nullptr);
    return;
  }
  Insert(Data, Pos, HashOf4(Data + Pos), HashOf3(Data + Pos), HashOf2(Data + Pos));
}

template <bool InTree>
uint32_t MatchFinder::FindWith(const uint8_t* Data, uint32_t Pos, uint32_t End, uint32_t MaxLength,
                               MatchCandidate* Out) {
  const uint32_t Avail = std::min(End - Pos, MaxLength);
  // MaxLength limits only what is reported; the position is still inserted with the bytes up to
  // End.
  if (Avail < MATCH_MIN_LENGTH) {
    SkipWith<InTree>(Data, Pos, End);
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
    if constexpr (InTree) Chain[Pos & CHAIN_MASK] = Larger[Pos & CHAIN_MASK] = 0;
    return Count;
  }
  const uint32_t Hash3 = HashOf3(Cur);
  const uint32_t Hash4 = HashOf4(Cur);
  // Different triples can share a hash, so the length is measured and must reach 3.
  if (const uint32_t C = Head3[Hash3]; C != 0 && Pos - (C - 1) <= WINDOW_SIZE) {
    const uint32_t Len = CommonLength(Data + C - 1, Cur, Avail);
    if (Len >= 3 && Len > Best) {
      Out[Count++] = {Len, Pos - (C - 1)};
      Best = Len;
    }
  }
  if constexpr (InTree) {
    const uint32_t Root = Head4[Hash4];
    Head4[Hash4] = Head3[Hash3] = Head2[Hash2] = Pos + 1;
    return Count + TreeInsert(Data, Pos, End, Root, Best, Avail, Out + Count);
  } else if (Best < NiceLength && Best < Avail) {
    uint32_t C = Head4[Hash4];
    for (uint32_t Steps = MaxChain; C != 0 && Steps > 0; --Steps) {
      const uint32_t Cand = C - 1;
      const uint32_t Distance = Pos - Cand;
      if (Distance > WINDOW_SIZE) break;
      const uint8_t* const P = Data + Cand;
      // A longer match must agree at index Best, so this one byte rejects most losers before the
      // full comparison.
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
      // Links must lead strictly backwards; anything else ends the walk, so it can't loop.
      if (Next == 0 || Next - 1 >= Cand) break;
      C = Next;
    }
  }
  if constexpr (!InTree) Insert(Data, Pos, Hash4, Hash3, Hash2);
  return Count;
}

void MatchFinder::Shift(uint32_t Delta) {
  const auto Move = [Delta](std::vector<uint32_t>& Table) {
    // Values are position + 1: with Delta 100, 101 (position 100) becomes 1 (position 0), while
    // 100 (position 99) becomes 0, empty.
    for (uint32_t& V : Table)
      V = V > Delta ? V - Delta : 0;
  };
  Move(Head4);
  Move(Head3);
  Move(Head2);
  // Chain and tree slots are indexed by position: rotate them along with the positions.
  const auto Rotate = [Delta](std::vector<uint32_t>& Slots) {
    std::vector<uint32_t> Moved(CHAIN_SIZE, 0);
    for (uint32_t I = 0; I < CHAIN_SIZE; ++I) {
      const uint32_t V = Slots[I];
      // Slot and content both move: with Delta 100, the slot of position 150 goes to 50, and a
      // link of 121 in it becomes 21. I - Delta may wrap below zero; the mask still gives the
      // right slot.
      Moved[(I - Delta) & CHAIN_MASK] = V > Delta ? V - Delta : 0;
    }
    Slots.swap(Moved);
  };
  Rotate(Chain);
  if (Tree) Rotate(Larger);
}
