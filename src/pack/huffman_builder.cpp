/*
 * Turns symbol frequencies into length-limited Huffman code lengths, and lengths into canonical
 * codes. BuildCodeLengths builds an unrestricted tree and, while it is too deep, raises the
 * smallest frequencies and builds again. BuildCanonicalCodes needs only the lengths, so both ends
 * of a stream can derive equal codes.
 */
#include "pack/huffman_builder.h"

#include <algorithm>
#include <vector>

namespace {

// Plain Huffman lengths by the two-queue method over symbols sorted by frequency.
void BuildUnlimited(const std::vector<std::pair<uint32_t, uint32_t>>& Sorted, uint8_t* Lengths) {
  // N must be at least 1. Merged weights never decrease, so the next smallest node is at the front
  // of either the leaves or the inner nodes. Frequencies 1, 1, 2, 4 give lengths 3, 3, 2, 1.
  const size_t N = Sorted.size();
  struct Node {
    uint64_t Weight;
    int32_t Parent;
  };
  std::vector<Node> Nodes(2 * N - 1);
  for (size_t I = 0; I < N; ++I)
    Nodes[I] = {Sorted[I].first, -1};
  size_t Leaf = 0, Inner = N, Next = N;
  const auto Pop = [&]() -> size_t {
    if (Leaf < N && (Inner >= Next || Nodes[Leaf].Weight <= Nodes[Inner].Weight)) return Leaf++;
    return Inner++;
  };
  for (; Next < 2 * N - 1; ++Next) {
    const size_t A = Pop();
    const size_t B = Pop();
    Nodes[Next] = {Nodes[A].Weight + Nodes[B].Weight, -1};
    Nodes[A].Parent = Nodes[B].Parent = static_cast<int32_t>(Next);
  }
  std::vector<uint32_t> Depth(2 * N - 1, 0);
  // A parent's index is above its children's, so going down from the root finds each parent's
  // depth ready.
  for (size_t I = 2 * N - 1; I-- > 0;)
    if (Nodes[I].Parent >= 0) Depth[I] = Depth[static_cast<size_t>(Nodes[I].Parent)] + 1;
  for (size_t I = 0; I < N; ++I)
    Lengths[Sorted[I].second] = static_cast<uint8_t>(std::min<uint32_t>(Depth[I], 255));
}

} // namespace

void BuildCodeLengths(const uint32_t* Freqs, uint32_t Count, uint32_t MaxLength, uint8_t* Lengths) {
  std::fill(Lengths, Lengths + Count, 0);
  std::vector<std::pair<uint32_t, uint32_t>> Used;
  for (uint32_t S = 0; S < Count; ++S)
    if (Freqs[S] != 0) Used.push_back({Freqs[S], S});
  if (Used.empty()) return;
  // A tree of one leaf has depth 0, which would mean no code.
  if (Used.size() == 1) {
    Lengths[Used[0].second] = 1;
    return;
  }
  // Flattening the smallest frequencies until the code fits keeps it close to optimal (the
  // limit is rarely reached with 15 bits).
  for (uint32_t Floor = 1;; Floor *= 2) {
    std::vector<std::pair<uint32_t, uint32_t>> Sorted = Used;
    for (auto& [F, S] : Sorted)
      F = std::max(F, Floor);
    std::stable_sort(Sorted.begin(), Sorted.end());
    BuildUnlimited(Sorted, Lengths);
    uint32_t Longest = 0;
    for (const auto& [F, S] : Sorted)
      Longest = std::max<uint32_t>(Longest, Lengths[S]);
    if (Longest <= MaxLength) return;
  }
}

void BuildCanonicalCodes(const uint8_t* Lengths, uint32_t Count, uint32_t* Codes) {
  uint32_t LengthCount[16] = {};
  for (uint32_t S = 0; S < Count; ++S)
    ++LengthCount[Lengths[S] & 15];
  // Unused symbols must not shift the first code. Lengths 3, 3, 2, 1 give codes 110, 111, 10, 0.
  LengthCount[0] = 0;
  uint32_t Next[16] = {};
  uint32_t Code = 0;
  for (uint32_t L = 1; L < 16; ++L) {
    Code = (Code + LengthCount[L - 1]) << 1;
    Next[L] = Code;
  }
  for (uint32_t S = 0; S < Count; ++S)
    Codes[S] = Lengths[S] != 0 ? Next[Lengths[S]]++ : 0;
}
