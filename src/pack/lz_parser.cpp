/*
 * Turns a stretch of the buffer into literal and match tokens by comparing symbol prices. LzPrices
 * converts code lengths into costs, FindAt supplies match candidates, and the recent distances in
 * the decoder state are tried beside them. The lazy parse decides locally, while the optimal one
 * finds the cheapest path through a window of positions and walks it back. Both advance Track over
 * the matches they emit, so that later repeats are recognised. With several passes, the first
 * records the finder's answers and the later ones replay them, which relies on each pass asking
 * for the same positions.
 */
#include "pack/lz_parser.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t PRICE_SCALE = 16;

// Lengths up to this are all weighed; of a longer match only its full length is, unless the
// parse is thorough.
constexpr uint32_t ALL_LENGTHS_UP_TO = 32;
// The bytes one shortest-path search spans.
constexpr uint32_t OPT_WINDOW = 4096;
constexpr uint32_t THOROUGH_OPT_WINDOW = 32768;

// An 8-bit code costs 128. A symbol without a code is priced one bit above the longest code: dear,
// but still usable, since the block being parsed gets tables of its own.
uint32_t SymbolPrice(const uint8_t* Lengths, uint32_t Index) {
  const uint32_t L = Lengths[Index];
  return (L != 0 ? L : MAX_CODE_LENGTH + 1) * PRICE_SCALE;
}

// The next match length to weigh after Len, for a match of Full bytes.
template <bool Thorough> uint32_t NextLength(uint32_t Len, uint32_t Full) {
  // For a match of 100 bytes the plain parse weighs 2 to 32 and then 100; the step from Full to
  // Full + 1 ends the caller's loop.
  return Thorough || Len < ALL_LENGTHS_UP_TO || Len == Full ? Len + 1 : Full;
}

// Gain is the price of the covered bytes as literals minus the price of the match. It starts at 0,
// so a match that saves nothing leaves Length at 0, which means a literal.
struct Choice {
  uint32_t Length = 0;
  uint32_t Distance = 0;
  int64_t Gain = 0;
};

uint32_t RepPrice(const LzPrices& P, const LzCoderState& S, uint32_t Rep, uint32_t Length) {
  // Repeating both the length and the distance of the last match takes a single symbol, with no
  // length to code.
  if (Rep == 0 && S.LastMatchLength == Length && S.LastMatchDist == S.DistHistory[0])
    return P.RepeatLast;
  return P.RepeatDist[Rep] + P.RepeatLength[Length];
}

} // namespace

void LzPrices::FromLengths(const uint8_t* Lengths) {
  for (uint32_t I = 0; I < 256; ++I)
    Literal[I] = SymbolPrice(Lengths, I);
  RepeatLast = SymbolPrice(Lengths, SYMBOL_REPEAT_LAST) + MatchSurcharge;
  // The surcharge goes into one part of each kind of match: here, in RepeatLast, in Short and in
  // LongLength. RepeatLength and the distance prices leave it out, so that a sum of parts counts
  // it once.
  for (uint32_t I = 0; I < DIST_HISTORY_SIZE; ++I)
    RepeatDist[I] = SymbolPrice(Lengths, SYMBOL_REPEAT_DIST + I) + MatchSurcharge;
  RepeatLength[0] = RepeatLength[1] = INVALID_PRICE;
  for (uint32_t L = 2; L <= MATCH_MAX_LENGTH; ++L) {
    const uint32_t Slot = LengthSlot(L - 2);
    RepeatLength[L] =
        SymbolPrice(Lengths, REPEAT_LENGTH_LENGTHS_AT + Slot) + LENGTH_BITS[Slot] * PRICE_SCALE;
  }
  Short[0] = INVALID_PRICE;
  for (uint32_t D = 1; D <= 256; ++D) {
    // Finds the last slot whose base is not above D - 1; distances are coded from 0, so D = 1
    // falls in the first slot.
    uint32_t Slot = 0;
    while (Slot + 1 < SHORT_DIST_SLOTS && SHORT_DIST_BASE[Slot + 1] <= D - 1)
      ++Slot;
    Short[D] = SymbolPrice(Lengths, SYMBOL_SHORT_MATCH + Slot) +
               SHORT_DIST_BITS[Slot] * PRICE_SCALE + MatchSurcharge;
  }
  for (uint32_t C = 0; C < 256; ++C) {
    const uint32_t Slot = LengthSlot(C);
    LongLength[C] = SymbolPrice(Lengths, SYMBOL_LONG_MATCH + Slot) +
                    LENGTH_BITS[Slot] * PRICE_SCALE + MatchSurcharge;
  }
  for (uint32_t S = 0; S < DISTANCE_SYMBOLS; ++S)
    DistSlot[S] = SymbolPrice(Lengths, DISTANCE_LENGTHS_AT + S);
  for (uint32_t S = 0; S < LOW_DISTANCE_SYMBOLS; ++S)
    LowDist[S] = SymbolPrice(Lengths, LOW_DISTANCE_LENGTHS_AT + S);
}

void LzPrices::FromStats(const LzBlockStats& Stats) {
  uint8_t Lengths[TABLE_LENGTHS_TOTAL];
  BuildTableLengths(Stats.Freqs, Lengths);
  FromLengths(Lengths);
}

void LzPrices::SetDefaults() {
  uint8_t Lengths[TABLE_LENGTHS_TOTAL];
  // Estimates to price with, not lengths to write: 256 literals of 8 bits would already fill a
  // prefix code by themselves.
  std::fill(Lengths, Lengths + 256, 8);
  std::fill(Lengths + 256, Lengths + MAIN_SYMBOLS, 9);
  // Overwrites part of the range just filled with 9, so this has to follow it.
  for (uint32_t I = SYMBOL_REPEAT_DIST; I < SYMBOL_SHORT_MATCH; ++I)
    Lengths[I] = 7;
  std::fill(Lengths + DISTANCE_LENGTHS_AT, Lengths + LOW_DISTANCE_LENGTHS_AT, 6);
  std::fill(Lengths + LOW_DISTANCE_LENGTHS_AT, Lengths + REPEAT_LENGTH_LENGTHS_AT, 4);
  std::fill(Lengths + REPEAT_LENGTH_LENGTHS_AT, Lengths + TABLE_LENGTHS_TOTAL, 4);
  FromLengths(Lengths);
}

uint32_t LzPrices::Distance(uint32_t Dist) const {
  const uint32_t D = Dist - 1;
  const uint32_t Slot = DistanceSlot(D);
  const uint32_t B = DIST_SLOTS.Bits[Slot];
  if (Slot <= LAST_PLAIN_DIST_SLOT) return DistSlot[Slot] + B * PRICE_SCALE;
  // Beyond the plain slots the low four bits of the distance are a symbol of their own and just
  // the rest are raw: with 6 extra bits, 2 are raw and D & 15 picks the low symbol.
  return DistSlot[Slot] + (B > 4 ? B - 4 : 0) * PRICE_SCALE + LowDist[D & 15];
}

uint32_t LzPrices::Match(uint32_t Length, uint32_t Dist) const {
  // Two bytes can be coded as a new match at distances up to 256 and no farther.
  if (Length == 2) return Dist <= 256 ? Short[Dist] : INVALID_PRICE;
  // Far matches are coded with a shorter length, as the decoder adds the bonus back. With a bonus
  // of 1, length 5 is coded as 1 and length 3 cannot be expressed.
  const uint32_t Bonus = (Dist >= LENGTH_BONUS_DIST_1) + (Dist >= LENGTH_BONUS_DIST_2);
  if (Length < 3 + Bonus) return INVALID_PRICE;
  return LongLength[Length - 3 - Bonus] + Distance(Dist);
}

LzParser::LzParser(MatchFinder& MatchSource, const LzParseSettings& ParseSettings)
    : Finder(MatchSource), Settings(ParseSettings) {}

uint32_t LzParser::FindAt(const uint8_t* Data, uint32_t Pos, uint32_t End, MatchCandidate* Out) {
  // Answers are handed back purely in call order. That works because the positions
  // ParseOptimalWith asks for, and its early stop at a long match, depend on the candidates and
  // not on the prices.
  if (Replaying) {
    const uint32_t Count = RecordedCounts[ReplayCall++];
    std::copy_n(Recorded.begin() + static_cast<std::ptrdiff_t>(ReplayItem), Count, Out);
    ReplayItem += Count;
    return Count;
  }
  // A skipped position is neither searched nor recorded, so skipping must go with a single pass,
  // as it does in each level's settings.
  if (Settings.SkipIncompressible && Pos < NextSearch) return 0;
  const uint32_t Count = Finder.Find(
      Data, Pos, DataEnd, End - Pos < MATCH_MAX_LENGTH ? End - Pos : MATCH_MAX_LENGTH, Out);
  if (Settings.SkipIncompressible) {
    // The candidates come in increasing length.
    if (Count != 0 && Out[Count - 1].Length >= USEFUL_MATCH_LENGTH) {
      Misses = 0;
    } else if (++Misses > SKIP_AFTER_MISSES) {
      // Steps of varying width: the searched positions, which are also the only ones the
      // finder holds, do not fall into one pattern, so that a later repeat of this data meets
      // them after a few searches.
      const uint32_t Widest = std::min(1 + (Misses - SKIP_AFTER_MISSES) / 8, MAX_SEARCH_STEP);
      // The top five bits of a multiplicative hash of the position, 0 to 31: irregular, yet the
      // same on every run.
      const uint32_t Jitter = (Pos * 2654435761u) >> 27;
      // After 200 misses Widest is 1 + 72 / 8 = 10 and the next search lies 5 to 10 bytes on; from
      // 376 misses it is 32, giving 16 to 32.
      NextSearch = Pos + Widest / 2 + Jitter % (Widest - Widest / 2 + 1);
    }
  }
  if (Recording) {
    RecordedCounts.push_back(Count);
    Recorded.insert(Recorded.end(), Out, Out + Count);
  }
  return Count;
}

void LzParser::Parse(const uint8_t* Data, uint32_t Begin, uint32_t End, uint32_t LoadedEnd,
                     const LzPrices& Prices, LzCoderState& Track, std::vector<LzToken>& Tokens) {
  // FindAt and SkipAt both read DataEnd, so it is set before any parsing.
  DataEnd = LoadedEnd;
  // Positions of an earlier call may have been moved since.
  Misses = 0;
  NextSearch = 0;
  if (!Settings.Optimal) {
    ParseLazy(Data, Begin, End, Prices, Track, Tokens);
    return;
  }
  if (Settings.Passes <= 1) {
    ParseOptimal(Data, Begin, End, Prices, Track, Tokens);
    return;
  }
  // Each pass parses from the same state; the cheapest result by the block estimate is kept.
  const LzCoderState Start = Track;
  Recorded.clear();
  RecordedCounts.clear();
  // Just the first pass queries the finder, which takes in each position once; the later passes
  // replay and leave it untouched.
  Recording = true;
  std::vector<LzToken> Best;
  ParseOptimal(Data, Begin, End, Prices, Track, Best);
  Recording = false;
  LzCoderState BestTrack = Track;
  LzBlockStats Stats;
  LzBlockWriter::Measure(Start, Best.data(), Best.size(), Stats);
  uint64_t BestBits = LzBlockWriter::EstimateBlockBits(Stats);
  std::vector<LzToken> Next;
  for (uint32_t Pass = 1; Pass < Settings.Passes; ++Pass) {
    LzPrices Refined;
    // Refined keeps a MatchSurcharge of 0, which is also what the one level with several passes
    // sets.
    Refined.FromStats(Stats);
    Replaying = true;
    ReplayCall = ReplayItem = 0;
    Next.clear();
    // Each pass works on its own copy, so a rejected one leaves no trace in the distance state.
    LzCoderState NextTrack = Start;
    ParseOptimal(Data, Begin, End, Refined, NextTrack, Next);
    Replaying = false;
    LzBlockStats NextStats;
    LzBlockWriter::Measure(Start, Next.data(), Next.size(), NextStats);
    const uint64_t Bits = LzBlockWriter::EstimateBlockBits(NextStats);
    // Stats would stay as they are, so another pass would get the same prices and repeat this
    // result.
    if (Bits >= BestBits) break;
    Best.swap(Next);
    BestTrack = NextTrack;
    BestBits = Bits;
    Stats = NextStats;
  }
  // The state has to match the tokens kept, not those of the last pass tried.
  Track = BestTrack;
  Tokens.insert(Tokens.end(), Best.begin(), Best.end());
}

void LzParser::ParseLazy(const uint8_t* Data, uint32_t Begin, uint32_t End, const LzPrices& Prices,
                         LzCoderState& Track, std::vector<LzToken>& Tokens) {
  MatchCandidate Found[MAX_MATCH_CANDIDATES];
  uint32_t Inserted = Begin; // positions below this are in the finder

  const auto LiteralSum = [&](uint32_t Pos, uint32_t Length) {
    int64_t Sum = 0;
    for (uint32_t I = 0; I < Length; ++I)
      Sum += Prices.Literal[Data[Pos + I]];
    return Sum;
  };
  // The most profitable match at Pos: the finder's candidates and the repeated distances.
  const auto BestAt = [&](uint32_t Pos) {
    const uint32_t Count = FindAt(Data, Pos, End, Found);
    Inserted = Pos + 1;
    Choice Best;
    const uint32_t Limit = std::min(End - Pos, MATCH_MAX_LENGTH);
    // Tried before the finder's candidates, and a tie does not replace the choice, so a repeated
    // distance wins at equal gain.
    for (uint32_t R = 0; R < DIST_HISTORY_SIZE; ++R) {
      const uint32_t D = Track.DistHistory[R];
      // A distance of 0 is an unused entry, and one above Pos would reach before the start of the
      // buffer.
      if (D == 0 || D > Pos || Limit < 2) continue;
      const uint32_t L = CommonLength(Data + Pos - D, Data + Pos, Limit);
      if (L < 2) continue;
      const int64_t Gain = LiteralSum(Pos, L) - RepPrice(Prices, Track, R, L);
      if (Gain > Best.Gain) Best = {L, D, Gain};
    }
    for (uint32_t I = 0; I < Count; ++I) {
      const uint32_t Price = Prices.Match(Found[I].Length, Found[I].Distance);
      if (Price == INVALID_PRICE) continue;
      const int64_t Gain = LiteralSum(Pos, Found[I].Length) - Price;
      if (Gain > Best.Gain) Best = {Found[I].Length, Found[I].Distance, Gain};
    }
    return Best;
  };

  uint32_t Pos = Begin;
  bool HaveNext = false;
  Choice Next;
  while (Pos < End) {
    // Next was worked out for this very position, and the literal in between did not change Track,
    // so it still holds. Calling BestAt again would give the finder the position twice.
    Choice Best = HaveNext ? Next : BestAt(Pos);
    HaveNext = false;
    if (Best.Length == 0) {
      Tokens.push_back({0, Data[Pos]});
      ++Pos;
      continue;
    }
    if (Settings.Lazy && Best.Length < Settings.NiceLength && Pos + 1 < End) {
      Next = BestAt(Pos + 1);
      // Waiting must win by more than half the price of the literal it costs: with a literal of
      // 128 and a gain of 200 here, the next position needs more than 264.
      if (Next.Gain > Best.Gain + Prices.Literal[Data[Pos]] / 2) {
        Tokens.push_back({0, Data[Pos]});
        ++Pos;
        HaveNext = true;
        continue;
      }
    }
    Tokens.push_back({Best.Length, Best.Distance});
    uint32_t Rep = 0;
    // The finder may return a distance that is also a recent one, so the kind is taken from Track
    // and not from where the match was found.
    const MatchKind Kind = ClassifyMatch(Track, Best.Length, Best.Distance, &Rep);
    ApplyMatch(Track, Kind, Rep, Best.Length, Best.Distance);
    const uint32_t Stop = Pos + Best.Length;
    // The finder gets each position once and in order. For a match of 6 at 100, positions 101 to
    // 105 are added, or 102 to 105 if the lookahead already searched 101.
    for (uint32_t P = std::max(Inserted, Pos + 1); P < Stop; ++P)
      SkipAt(Data, P);
    Inserted = std::max(Inserted, Stop);
    Pos = Stop;
  }
}

void LzParser::ParseOptimal(const uint8_t* Data, uint32_t Begin, uint32_t End,
                            const LzPrices& Prices, LzCoderState& Track,
                            std::vector<LzToken>& Tokens) {
  // Choosing the template once here makes the number of arrivals and the window size constants
  // inside the loops.
  if (Settings.Thorough)
    ParseOptimalWith<true>(Data, Begin, End, Prices, Track, Tokens);
  else
    ParseOptimalWith<false>(Data, Begin, End, Prices, Track, Tokens);
}

template <bool Thorough>
void LzParser::ParseOptimalWith(const uint8_t* Data, uint32_t Begin, uint32_t End,
                                const LzPrices& Prices, LzCoderState& Track,
                                std::vector<LzToken>& Tokens) {
  // One way of reaching a position: its price, the step that ends there, and the decoder's
  // distance state after it.
  struct Arrival {
    // Sum of the steps since the window's start; INVALID_PRICE marks an empty slot, whose other
    // fields are stale.
    uint32_t Price;
    uint32_t Length; // of the step; 0 for a literal
    // For a literal step this holds the byte value, so that Length and Distance form the finished
    // token.
    uint32_t Distance;
    uint32_t Reps[DIST_HISTORY_SIZE];
    uint32_t LastLength;
    uint32_t LastDist;
    uint32_t From; // the arrival at the step's start it continues
  };
  // A thorough parse keeps the cheapest arrivals whose two most recent distances differ: a
  // slightly dearer path can make the matches after it repeats.
  constexpr uint32_t ARRIVALS = Thorough ? 4 : 1;
  const auto SameRecent = [](const Arrival& A, const Arrival& B) {
    return A.Reps[0] == B.Reps[0] && A.Reps[1] == B.Reps[1];
  };
  struct Node {
    Arrival A[ARRIVALS];
  };
  constexpr uint32_t Window = Thorough ? THOROUGH_OPT_WINDOW : OPT_WINDOW;
  // A local: the node writes below could otherwise alias the settings.
  const uint32_t Nice = Settings.NiceLength;
  std::vector<Node> Nodes(Window + MATCH_MAX_LENGTH + 2);
  MatchCandidate Found[MAX_MATCH_CANDIDATES];
  std::vector<LzToken> Path;

  uint32_t Cur = Begin;
  while (Cur < End) {
    const uint32_t Span = std::min(Window, End - Cur);
    for (uint32_t I = 0; I <= Span; ++I)
      for (Arrival& A : Nodes[I].A)
        A.Price = INVALID_PRICE;
    Arrival& Start = Nodes[0].A[0];
    Start.Price = 0;
    Start.Length = 0;
    std::memcpy(Start.Reps, Track.DistHistory, sizeof(Start.Reps));
    Start.LastLength = Track.LastMatchLength;
    Start.LastDist = Track.LastMatchDist;

    uint32_t Stop = Span; // where the path ends
    LzToken Forced{0, 0}; // a long match taken after the path
    for (uint32_t I = 0; I < Span; ++I) {
      const uint32_t Pos = Cur + I;
      // Keeps the steps weighed below inside the window, as nodes past Span have not been reset.
      const uint32_t Limit = std::min(Span - I, MATCH_MAX_LENGTH);
      const uint32_t Count = FindAt(Data, Pos, End, Found);
      if (Count != 0 && Found[Count - 1].Length >= Nice) {
        // A long match ends the window: take it without weighing the alternatives.
        Stop = I;
        Forced = {Found[Count - 1].Length, Found[Count - 1].Distance};
        break;
      }
      for (uint32_t Which = 0; Which < ARRIVALS; ++Which) {
        // Stays valid through the calls of Relax, which write to nodes above I.
        const Arrival& Here = Nodes[I].A[Which];
        if (Here.Price == INVALID_PRICE) continue;
        // Offers a step from Here to node To. Rep is the index of the recent distance used, or -1
        // for a literal or a new distance.
        const auto Relax = [&](uint32_t To, uint32_t Price, uint32_t Length, uint32_t Distance,
                               int Rep) {
          Node& N = Nodes[To];
          // The arrivals are kept in increasing order of price.
          if (Price >= N.A[ARRIVALS - 1].Price) return;
          Arrival New;
          New.Price = Price;
          New.Length = Length;
          New.Distance = Distance;
          New.From = Which;
          std::memcpy(New.Reps, Here.Reps, sizeof(New.Reps));
          if (Length == 0) {
            New.LastLength = Here.LastLength;
            New.LastDist = Here.LastDist;
          } else {
            if (Rep != 0 || Length != Here.LastLength || Distance != Here.LastDist) {
              // Moves the distance to the front: recent distances 10, 20, 30 with Rep 2 become 30,
              // 10, 20. A new distance pushes out the oldest.
              const uint32_t From = Rep >= 0 ? static_cast<uint32_t>(Rep) : DIST_HISTORY_SIZE - 1;
              for (uint32_t J = From; J > 0; --J)
                New.Reps[J] = New.Reps[J - 1];
              New.Reps[0] = Distance;
            }
            New.LastLength = Length;
            New.LastDist = Distance;
          }
          if constexpr (ARRIVALS == 1) {
            N.A[0] = New;
          } else {
            // A cheaper arrival with the same recent distances makes this one useless; a dearer
            // one is replaced by it.
            uint32_t At = 0;
            // Ends within the array, because the check at the top made sure the last price is
            // above Price.
            while (N.A[At].Price <= Price) {
              if (SameRecent(N.A[At], New)) return;
              ++At;
            }
            // Slots from At move down to the first one that is empty or has the same recent
            // distances, else the dearest drops out. Adding 110 to 100, 120, 150 gives 100, 110,
            // 120, 150; if 120 shares the distances, it is just overwritten.
            uint32_t Drop = ARRIVALS - 1;
            for (uint32_t K = At; K < ARRIVALS; ++K) {
              if (N.A[K].Price == INVALID_PRICE || SameRecent(N.A[K], New)) {
                Drop = K;
                break;
              }
            }
            for (uint32_t K = Drop; K > At; --K)
              N.A[K] = N.A[K - 1];
            N.A[At] = New;
          }
        };

        // Weighed from each arrival, so every node up to Stop can be reached and the walk back
        // finds a path.
        Relax(I + 1, Here.Price + Prices.Literal[Data[Pos]], 0, Data[Pos], -1);

        uint32_t LongestRep = 0;
        for (uint32_t R = 0; R < DIST_HISTORY_SIZE && Limit >= 2; ++R) {
          const uint32_t D = Here.Reps[R];
          if (D == 0 || D > Pos) continue;
          bool Seen = false;
          for (uint32_t Q = 0; Q < R; ++Q)
            Seen |= Here.Reps[Q] == D;
          // A distance held twice is weighed at its first index only.
          if (Seen) continue;
          const uint32_t L = CommonLength(Data + Pos - D, Data + Pos, Limit);
          LongestRep = std::max(LongestRep, L);
          const uint32_t Base = Here.Price + Prices.RepeatDist[R];
          for (uint32_t Len = 2; Len <= L; Len = NextLength<Thorough>(Len, L)) {
            const uint32_t Price = R == 0 && Len == Here.LastLength && D == Here.LastDist
                                       ? Here.Price + Prices.RepeatLast
                                       : Base + Prices.RepeatLength[Len];
            Relax(I + Len, Price, Len, D, static_cast<int>(R));
          }
        }

        // Each candidate is weighed just for lengths the shorter ones and the repeats do not
        // reach. With candidates of 4 and 9 bytes and a repeat of 5, the first adds nothing and
        // the second is weighed from 6 to 9.
        uint32_t Shorter = 1;
        for (uint32_t C = 0; C < Count; ++C) {
          const uint32_t D = Found[C].Distance;
          const uint32_t L = std::min(Found[C].Length, Limit);
          // A repeated distance is coded (and priced) as one above.
          bool IsRep = false;
          for (uint32_t Q = 0; Q < DIST_HISTORY_SIZE; ++Q)
            IsRep |= Here.Reps[Q] == D;
          if (IsRep) {
            Shorter = std::max(Shorter, L);
            continue;
          }
          for (uint32_t Len = std::max(Shorter + 1, LongestRep + 1); Len <= L;
               Len = NextLength<Thorough>(Len, L)) {
            const uint32_t Price = Prices.Match(Len, D);
            // Tested before the addition, as INVALID_PRICE added to a price would wrap round to a
            // small one.
            if (Price != INVALID_PRICE) Relax(I + Len, Here.Price + Price, Len, D, -1);
          }
          Shorter = std::max(Shorter, L);
        }
      }
    }

    // Walk the cheapest path back from Stop.
    Path.clear();
    // Slot 0 holds the cheapest arrival at Stop; from there From names the slot to continue in,
    // which need not be 0.
    for (uint32_t I = Stop, Which = 0; I > 0;) {
      const Arrival& A = Nodes[I].A[Which];
      Path.push_back({A.Length, A.Distance});
      I -= A.Length == 0 ? 1 : A.Length;
      Which = A.From;
    }
    // The path was collected from its end, so it is emitted in reverse. Track still has the state
    // of the window's start and is advanced match by match.
    for (auto It = Path.rbegin(); It != Path.rend(); ++It) {
      Tokens.push_back(*It);
      if (It->Length != 0) {
        uint32_t Rep = 0;
        const MatchKind Kind = ClassifyMatch(Track, It->Length, It->Distance, &Rep);
        ApplyMatch(Track, Kind, Rep, It->Length, It->Distance);
      }
    }
    Cur += Stop;
    if (Forced.Length != 0) {
      Tokens.push_back(Forced);
      uint32_t Rep = 0;
      const MatchKind Kind = ClassifyMatch(Track, Forced.Length, Forced.Distance, &Rep);
      ApplyMatch(Track, Kind, Rep, Forced.Length, Forced.Distance);
      // Starts at Cur + 1, because FindAt has already handled the match's first position.
      for (uint32_t P = Cur + 1; P < Cur + Forced.Length; ++P)
        SkipAt(Data, P);
      Cur += Forced.Length;
    }
  }
}
