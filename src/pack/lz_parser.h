#pragma once
// Parsing for the LZ encoder: turns a range of the window buffer into tokens, either lazily
// (levels 1-2) or by a price-based optimal parse over the symbols' code lengths (levels 3-5).

#include "pack/lz_block_writer.h"
#include "pack/match_finder.h"

#include <cstdint>
#include <vector>

// Symbol prices in 1/16 bits, from the code lengths of some earlier block or from estimates.
struct LzPrices {
  uint32_t Literal[256];
  uint32_t RepeatLast;
  uint32_t RepeatDist[DIST_HISTORY_SIZE];
  uint32_t RepeatLength[MATCH_MAX_LENGTH + 1]; // by length, slot and extra bits
  uint32_t Short[257];                         // by distance, main symbol and extra bits
  uint32_t LongLength[256];                    // by coded length
  uint32_t DistSlot[DISTANCE_SYMBOLS];
  uint32_t LowDist[LOW_DISTANCE_SYMBOLS];
  // Added to the price of every match, for the time a match costs the decoder beyond its bits.
  uint32_t MatchSurcharge = 0;

  // From the table lengths; a symbol without a code costs as much as the longest code.
  void FromLengths(const uint8_t* Lengths);
  // From symbol counts (the lengths a table built from them would get).
  void FromStats(const LzBlockStats& Stats);
  // Rough prices for a stream that has no statistics yet.
  void SetDefaults();

  [[nodiscard]] uint32_t Distance(uint32_t Distance) const;
  // A new (non-repeated) match, INVALID_PRICE where no code can express it.
  [[nodiscard]] uint32_t Match(uint32_t Length, uint32_t Distance) const;
};

inline constexpr uint32_t INVALID_PRICE = 0xFFFFFFFFu;

struct LzParseSettings {
  bool Optimal = false;
  bool Lazy = true;
  uint32_t NiceLength = 64;
  // Optimal parses of each range: the second and later ones price the symbols by the
  // statistics of the one before (the matches are looked up once).
  uint32_t Passes = 1;
  // Optimal parse: weigh every length of every match, not of a long match only its full length;
  // keep four arrivals per position with different recent distances, not only the cheapest; and let
  // one shortest-path search span 32 KB rather than 4 KB (fewer paths end at an arbitrary point).
  // Each pays a fraction of a percent for much more time: this is for the best level.
  bool Thorough = false;
  // After a long stretch without a useful match (data that does not compress), look for
  // matches only at every few positions, more sparsely the longer it lasts: such data then
  // costs a fraction of the finder's time, for at most a few missed matches at its end.
  bool SkipIncompressible = false;
};

// A stretch of this many searched positions without a match of at least
// USEFUL_MATCH_LENGTH starts the skipping; every 8 more widen the widest step by one, up to
// MAX_SEARCH_STEP (the steps lie between half the widest and the widest).
inline constexpr uint32_t SKIP_AFTER_MISSES = 128;
inline constexpr uint32_t USEFUL_MATCH_LENGTH = 3;
inline constexpr uint32_t MAX_SEARCH_STEP = 32;

class LzParser {
public:
  LzParser(MatchFinder& Finder, const LzParseSettings& Settings);

  // Parses Data[Begin..End) into Tokens. Data[0..Begin) is history the matches may reach, and
  // Data[End..DataEnd) is loaded already (the finder hashes into it; no match passes End).
  // Track is the distance state before Begin, advanced over the tokens as the decoder would.
  void Parse(const uint8_t* Data, uint32_t Begin, uint32_t End, uint32_t DataEnd,
             const LzPrices& Prices, LzCoderState& Track, std::vector<LzToken>& Tokens);

private:
  void ParseLazy(const uint8_t* Data, uint32_t Begin, uint32_t End, const LzPrices& Prices,
                 LzCoderState& Track, std::vector<LzToken>& Tokens);
  void ParseOptimal(const uint8_t* Data, uint32_t Begin, uint32_t End, const LzPrices& Prices,
                    LzCoderState& Track, std::vector<LzToken>& Tokens);
  template <bool Thorough>
  void ParseOptimalWith(const uint8_t* Data, uint32_t Begin, uint32_t End, const LzPrices& Prices,
                        LzCoderState& Track, std::vector<LzToken>& Tokens);
  [[nodiscard]] uint32_t FindAt(const uint8_t* Data, uint32_t Pos, uint32_t End,
                                MatchCandidate* Out);
  void SkipAt(const uint8_t* Data, uint32_t Pos) {
    if (!Replaying) Finder.Skip(Data, Pos, DataEnd);
  }

  uint32_t DataEnd = 0;
  // The stretch without a useful match, and the next position searched within it.
  uint32_t Misses = 0;
  uint32_t NextSearch = 0;
  // The finder's answers of the first pass, given again to the later ones.
  bool Recording = false;
  bool Replaying = false;
  std::vector<MatchCandidate> Recorded;
  std::vector<uint32_t> RecordedCounts;
  size_t ReplayCall = 0;
  size_t ReplayItem = 0;

  MatchFinder& Finder;
  LzParseSettings Settings;
};
