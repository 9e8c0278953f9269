#pragma once
// Match finder over the LZ window: for a position it reports the matches of increasing length
// that start within WINDOW_SIZE bytes before it, from a 2-byte table (short matches up to 256
// back), a 3-byte table, and then either 4-byte hash chains or, for the best level, binary
// trees. A tree per 4-byte hash keeps its positions sorted by the bytes that follow them, so
// one walk from the root meets the longest match at the nearest distance for every length, and
// inserting the position is the same walk.
//
// Positions index one growing buffer that the caller owns; they are inserted in increasing
// order, each once, by Find or Skip. Shift moves every stored position down when the caller
// drops the front of its buffer.

#include <cstdint>
#include <vector>

struct MatchCandidate {
  uint32_t Length;
  uint32_t Distance;
};

inline constexpr uint32_t MATCH_MIN_LENGTH = 2;
inline constexpr uint32_t MATCH_MAX_LENGTH = 257;
inline constexpr uint32_t MAX_MATCH_CANDIDATES = MATCH_MAX_LENGTH + 1;

class MatchFinder {
public:
  // MaxChain: how many chain links (or tree nodes) one search visits; NiceLength: a match this
  // long ends it.
  MatchFinder(uint32_t MaxChain, uint32_t NiceLength, bool Tree = false);

  void Reset();
  // Reports into Out (ascending lengths, each longer than the one before) the matches at Pos,
  // at most MaxLength long and within Data[0..End), and inserts Pos. Returns their count.
  [[nodiscard]] uint32_t Find(const uint8_t* Data, uint32_t Pos, uint32_t End, uint32_t MaxLength,
                              MatchCandidate* Out);
  // Inserts Pos without searching.
  void Skip(const uint8_t* Data, uint32_t Pos, uint32_t End);
  // Every stored position drops by Delta (positions below it are forgotten).
  void Shift(uint32_t Delta);

private:
  template <bool InTree>
  [[nodiscard]] uint32_t FindWith(const uint8_t* Data, uint32_t Pos, uint32_t End,
                                  uint32_t MaxLength, MatchCandidate* Out);
  template <bool InTree> void SkipWith(const uint8_t* Data, uint32_t Pos, uint32_t End);
  void Insert(const uint8_t* Data, uint32_t Pos, uint32_t Hash4, uint32_t Hash3, uint32_t Hash2);
  // Inserts Pos into its tree, which Hash4's head has already been taken from (Root), and
  // reports into Out the matches longer than Best, at most MaxLength long. Returns the count.
  uint32_t TreeInsert(const uint8_t* Data, uint32_t Pos, uint32_t End, uint32_t Root, uint32_t Best,
                      uint32_t MaxLength, MatchCandidate* Out);

  uint32_t MaxChain;
  uint32_t NiceLength;
  bool Tree;
  // Stored values are position + 1; 0 is empty.
  std::vector<uint32_t> Head4;
  std::vector<uint32_t> Head3;
  std::vector<uint32_t> Head2;
  // Hash chains, or in tree mode the smaller-bytes child of each position's node.
  std::vector<uint32_t> Chain;
  // In tree mode, the larger-bytes child of each node.
  std::vector<uint32_t> Larger;
};

// The length of the common prefix of A and B, at most Limit.
inline uint32_t CommonLength(const uint8_t* A, const uint8_t* B, uint32_t Limit) {
  uint32_t N = 0;
  while (N + 8 <= Limit) {
    uint64_t X, Y;
    __builtin_memcpy(&X, A + N, 8);
    __builtin_memcpy(&Y, B + N, 8);
    if (X != Y) return N + static_cast<uint32_t>(__builtin_ctzll(X ^ Y) >> 3);
    N += 8;
  }
  while (N < Limit && A[N] == B[N])
    ++N;
  return N;
}
