// The match finder in both of its forms, hash chains and binary trees, against a search of
// every earlier position: what it reports must be real matches, and with a search deep enough
// to see everything, the longest match and the nearest distance of every length from 4 up.

#include "pack/match_finder.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A small alphabet for many short matches, with copies of earlier stretches (some longer than
// the longest match) for long ones.
Bytes RepetitiveData(size_t Size, uint32_t Seed) {
  std::mt19937 Random(Seed);
  Bytes Data;
  while (Data.size() < Size) {
    if (Data.size() > 400 && Random() % 4 == 0) {
      const size_t Length = 4 + Random() % 300;
      const size_t From = Random() % (Data.size() - 1);
      for (size_t I = 0; I < Length && Data.size() < Size; ++I)
        Data.push_back(Data[From + I]);
    } else {
      Data.push_back(static_cast<uint8_t>('a' + Random() % 4));
    }
  }
  return Data;
}

// Checks one Find result at Pos against every earlier position of Data[0..End).
void ExpectNearestMatches(const uint8_t* Data, uint32_t Pos, uint32_t End, uint32_t MaxLength,
                          const MatchCandidate* Found, uint32_t Count) {
  const uint32_t Limit = std::min(End - Pos, MaxLength);
  for (uint32_t I = 0; I < Count; ++I) {
    ASSERT_GE(Found[I].Distance, 1u);
    ASSERT_LE(Found[I].Distance, Pos);
    ASSERT_LE(Found[I].Length, Limit);
    ASSERT_GE(CommonLength(Data + Pos - Found[I].Distance, Data + Pos, Limit), Found[I].Length);
    if (I > 0) ASSERT_GT(Found[I].Length, Found[I - 1].Length);
  }
  // Nearest[k]: the smallest distance with a match of at least k bytes.
  std::vector<uint32_t> Nearest(Limit + 1, 0);
  for (uint32_t D = 1; D <= Pos; ++D) {
    const uint32_t L = CommonLength(Data + Pos - D, Data + Pos, Limit);
    for (uint32_t K = L; K >= 4 && Nearest[K] == 0; --K)
      Nearest[K] = D;
  }
  for (uint32_t K = 4; K <= Limit && Nearest[K] != 0; ++K) {
    uint32_t I = 0;
    while (I < Count && Found[I].Length < K)
      ++I;
    ASSERT_LT(I, Count) << "no match of " << K << " bytes at " << Pos;
    ASSERT_EQ(Found[I].Distance, Nearest[K]) << "length " << K << " at " << Pos;
  }
}

struct FinderForm {
  const char* Name;
  bool Tree;
};
constexpr FinderForm FORMS[] = {{"chains", false}, {"tree", true}};

TEST(MatchFinderTest, ReportsTheNearestMatchOfEveryLength) {
  const Bytes Data = RepetitiveData(6000, 7);
  const uint32_t End = static_cast<uint32_t>(Data.size());
  for (const FinderForm& Form : FORMS) {
    SCOPED_TRACE(Form.Name);
    MatchFinder Finder(1u << 20, MATCH_MAX_LENGTH, Form.Tree);
    MatchCandidate Found[MAX_MATCH_CANDIDATES];
    for (uint32_t Pos = 0; Pos < End; ++Pos) {
      // Every third position is only inserted, as the parser does inside a match.
      if (Pos % 3 == 2) {
        Finder.Skip(Data.data(), Pos, End);
        continue;
      }
      // A shorter limit now and then, as at the end of a parsed range.
      const uint32_t MaxLength = Pos % 7 == 0 ? 9 : MATCH_MAX_LENGTH;
      const uint32_t Count =
          Finder.Find(Data.data(), Pos, End, std::min(MaxLength, End - Pos), Found);
      ASSERT_NO_FATAL_FAILURE(ExpectNearestMatches(Data.data(), Pos, End, MaxLength, Found, Count));
    }
  }
}

// After the front of the buffer is dropped, the finder goes on over the rest as if the dropped
// bytes had never been there.
TEST(MatchFinderTest, ShiftForgetsTheDroppedFront) {
  const Bytes Data = RepetitiveData(9000, 11);
  constexpr uint32_t SPLIT = 5000;
  constexpr uint32_t DELTA = 3000;
  for (const FinderForm& Form : FORMS) {
    SCOPED_TRACE(Form.Name);
    MatchFinder Finder(1u << 20, MATCH_MAX_LENGTH, Form.Tree);
    MatchCandidate Found[MAX_MATCH_CANDIDATES];
    const uint32_t End = static_cast<uint32_t>(Data.size());
    for (uint32_t Pos = 0; Pos < SPLIT; ++Pos)
      Finder.Skip(Data.data(), Pos, End);
    Finder.Shift(DELTA);
    const uint8_t* const Rest = Data.data() + DELTA;
    const uint32_t RestEnd = End - DELTA;
    for (uint32_t Pos = SPLIT - DELTA; Pos < RestEnd; ++Pos) {
      const uint32_t Count =
          Finder.Find(Rest, Pos, RestEnd, std::min(MATCH_MAX_LENGTH, RestEnd - Pos), Found);
      ASSERT_NO_FATAL_FAILURE(
          ExpectNearestMatches(Rest, Pos, RestEnd, MATCH_MAX_LENGTH, Found, Count));
    }
  }
}

} // namespace
