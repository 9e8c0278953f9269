// The LZ parser's price of decoding time: a surcharge on every match leaves out the matches
// that save fewer bits than it, and the tokens still spell the data. Its pass over data that
// does not compress: the sparse search still finds the long match that ends it.

#include "pack/lz_encoder.h"
#include "pack/lz_parser.h"
#include "pack/match_finder.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The bytes the tokens stand for, as the decoder would produce them.
Bytes Replay(const std::vector<LzToken>& Tokens) {
  Bytes Out;
  for (const LzToken& T : Tokens) {
    if (T.Length == 0) {
      Out.push_back(static_cast<uint8_t>(T.Distance));
      continue;
    }
    for (uint32_t I = 0; I < T.Length; ++I)
      Out.push_back(Out[Out.size() - T.Distance]);
  }
  return Out;
}

TEST(LzParserTest, TheMatchSurchargeLeavesOutMatchesThatSaveLittle) {
  // Letters of a small alphabet: many short matches that save a few bits each.
  std::mt19937 Random(5);
  Bytes Data(60000);
  for (uint8_t& B : Data)
    B = static_cast<uint8_t>('a' + Random() % 6);

  const LzLevelSettings Level = LzSettingsForLevel(LZ_DEFAULT_LEVEL);
  const auto Matches = [&](uint32_t Surcharge) {
    MatchFinder Finder(Level.MaxChain, Level.Parse.NiceLength, Level.Tree);
    LzParser Parser(Finder, Level.Parse);
    LzPrices Prices;
    Prices.MatchSurcharge = Surcharge;
    Prices.SetDefaults();
    const uint32_t Size = static_cast<uint32_t>(Data.size());
    // Priced as the encoder prices a piece: by the statistics of a parse before it.
    std::vector<LzToken> Tokens;
    LzCoderState Track;
    Parser.Parse(Data.data(), 0, Size, Size, Prices, Track, Tokens);
    LzBlockStats Stats;
    LzBlockWriter::Measure(LzCoderState(), Tokens.data(), Tokens.size(), Stats);
    Prices.FromStats(Stats);
    Finder.Reset();
    Tokens.clear();
    Track = LzCoderState();
    Parser.Parse(Data.data(), 0, Size, Size, Prices, Track, Tokens);
    EXPECT_TRUE(Replay(Tokens) == Data) << Surcharge;
    size_t Count = 0;
    for (const LzToken& T : Tokens)
      Count += T.Length != 0 ? 1 : 0;
    return Count;
  };
  const size_t Plain = Matches(0);
  const size_t Surcharged = Matches(LZ_DEFAULT_MATCH_SURCHARGE);
  EXPECT_GT(Plain, 1000u);
  // About a fifth fewer here.
  EXPECT_LT(Surcharged * 10, Plain * 9);
}

TEST(LzParserTest, SparseSearchOverIncompressibleDataStillFindsWhatEndsIt) {
  // 60 KB of random bytes, then 10 KB of them again and 20 more random bytes.
  std::mt19937 Random(9);
  Bytes Data(60000);
  for (uint8_t& B : Data)
    B = static_cast<uint8_t>(Random());
  Data.insert(Data.end(), Data.begin() + 10000, Data.begin() + 20000);
  for (int I = 0; I < 20; ++I)
    Data.push_back(static_cast<uint8_t>(Random()));
  const uint32_t Size = static_cast<uint32_t>(Data.size());

  for (int LevelNumber = 1; LevelNumber <= 3; ++LevelNumber) {
    const LzLevelSettings Level = LzSettingsForLevel(LevelNumber);
    ASSERT_TRUE(Level.Parse.SkipIncompressible);
    MatchFinder Finder(Level.MaxChain, Level.Parse.NiceLength, Level.Tree);
    LzParser Parser(Finder, Level.Parse);
    LzPrices Prices;
    Prices.SetDefaults();
    std::vector<LzToken> Tokens;
    LzCoderState Track;
    Parser.Parse(Data.data(), 0, Size, Size, Prices, Track, Tokens);
    EXPECT_TRUE(Replay(Tokens) == Data) << LevelNumber;
    // Matches cover the copy but for its start: the finder holds only the searched positions
    // of the random stretch, which the copy's searches meet after a few tries.
    uint32_t Matched = 0;
    for (const LzToken& T : Tokens)
      Matched += T.Length >= USEFUL_MATCH_LENGTH ? T.Length : 0;
    EXPECT_GE(Matched, 9500u) << LevelNumber;
    EXPECT_LE(Matched, 10000u + 8) << LevelNumber;
  }
}

} // namespace
