// The LZ encoder's parts: code lengths, slots, and the block writer coding every symbol kind
// the decoder reads, checked by decoding what they write.

#include "pack/huffman_builder.h"
#include "pack/lz_block_writer.h"
#include "pack/lz_encoder.h"
#include "unit/unpack/lz_test_stream.h"
#include "unpack/huffman_table.h"
#include "unpack/unpacker.h"

#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

TEST(LzHuffmanBuilderTest, LengthsAreLimitedCompleteAndDecodable) {
  std::mt19937 Rng(5);
  for (int Round = 0; Round < 200; ++Round) {
    const uint32_t Count = 2 + Rng() % 298;
    std::vector<uint32_t> Freqs(Count);
    uint64_t Fib[2] = {1, 1};
    for (uint32_t I = 0; I < Count; ++I) {
      if (Round % 4 == 0) { // Fibonacci counts want codes far longer than 15 bits
        Freqs[I] = static_cast<uint32_t>(std::min<uint64_t>(Fib[0], 1u << 30));
        const uint64_t Next = Fib[0] + Fib[1];
        Fib[0] = Fib[1];
        Fib[1] = Next;
      } else {
        Freqs[I] = Rng() % 3 == 0 ? 0 : 1 + Rng() % 1000;
      }
    }
    std::vector<uint8_t> Lengths(Count);
    BuildCodeLengths(Freqs.data(), Count, MAX_CODE_LENGTH, Lengths.data());
    double Kraft = 0;
    uint32_t Used = 0;
    for (uint32_t I = 0; I < Count; ++I) {
      ASSERT_LE(Lengths[I], MAX_CODE_LENGTH);
      ASSERT_EQ(Lengths[I] == 0, Freqs[I] == 0) << I;
      if (Lengths[I] != 0) {
        Kraft += 1.0 / (1u << Lengths[I]);
        ++Used;
      }
    }
    if (Used >= 2) EXPECT_DOUBLE_EQ(Kraft, 1.0);
    // Every canonical code decodes to its symbol.
    std::vector<uint32_t> Codes(Count);
    BuildCanonicalCodes(Lengths.data(), Count, Codes.data());
    HuffmanTable Table;
    BuildDecodeTable(Lengths.data(), Count, Table);
    for (uint32_t S = 0; S < Count; ++S) {
      if (Lengths[S] == 0) continue;
      uint32_t Length;
      const uint32_t V = (Codes[S] << (16 - Lengths[S])) & 0xFFFF;
      ASSERT_EQ(DecodeBits(Table, V, Length), S);
      ASSERT_EQ(Length, Lengths[S]);
    }
  }
  const uint32_t One[3] = {0, 9, 0};
  uint8_t Lengths[3];
  BuildCodeLengths(One, 3, MAX_CODE_LENGTH, Lengths);
  EXPECT_EQ(Lengths[1], 1);
  EXPECT_EQ(Lengths[0] + Lengths[2], 0);
}

TEST(LzSlotsTest, SlotsMatchTheTables) {
  for (uint32_t D = 0; D < WINDOW_SIZE; D += 1 + D / 64) {
    const uint32_t S = DistanceSlot(D);
    ASSERT_LE(DIST_SLOTS.Base[S], D);
    ASSERT_LT(D - DIST_SLOTS.Base[S], 1u << DIST_SLOTS.Bits[S]) << D;
  }
  EXPECT_EQ(DistanceSlot(WINDOW_SIZE - 1), DISTANCE_SYMBOLS - 1);
  for (uint32_t V = 0; V < 256; ++V) {
    const uint32_t S = LengthSlot(V);
    ASSERT_LE(LENGTH_BASE[S], V);
    ASSERT_LT(V - LENGTH_BASE[S], 1u << LENGTH_BITS[S]) << V;
  }
}

Bytes DecodeAll(const std::vector<Bytes>& Entries, const std::vector<size_t>& Sizes,
                const std::vector<bool>& Solid) {
  MemoryIo Io;
  auto U = std::make_unique<Unpacker>(&Io);
  U->Init();
  Bytes All;
  for (size_t I = 0; I < Entries.size(); ++I) {
    Io.Next(Entries[I]);
    U->SetTargetSize(static_cast<int64_t>(Sizes[I]));
    U->DecodeFile(29, Solid[I]);
    EXPECT_EQ(U->GetLastEnd(), UNPACK_END_OF_ENTRY) << I;
    All.insert(All.end(), Io.Output.begin(), Io.Output.end());
  }
  return All;
}

// Hand-made tokens for every kind: literals, the last match again, each repeated distance,
// short matches, long matches with both length bonuses, and a run of matches with equal low
// distance bits that takes the low-distance repeat.
TEST(LzBlockWriterTest, WritesEverySymbolKind) {
  std::mt19937 Rng(8);
  Bytes Data(0x50000);
  for (uint8_t& B : Data)
    B = static_cast<uint8_t>(Rng());
  std::vector<LzToken> Tokens;
  Bytes Want = Data;
  for (uint8_t B : Data)
    Tokens.push_back({0, B});
  const auto Match = [&](uint32_t Length, uint32_t Distance) {
    Tokens.push_back({Length, Distance});
    for (uint32_t I = 0; I < Length; ++I)
      Want.push_back(Want[Want.size() - Distance]);
  };
  Match(10, 100);    // long
  Match(10, 100);    // the last match again (258)
  Match(5, 3000);    // long
  Match(6, 0x2000);  // long, one bonus byte
  Match(7, 0x40000); // long, two
  Match(4, 3000);    // repeated distance 2
  Match(9, 100);     // repeated distance 3
  Match(3, 0x40000); // repeated distance 2
  Match(3, 100);     // repeated distance 1
  Match(2, 17);      // short
  Match(2, 256);     // short, last slot
  for (int I = 0; I < 20; ++I)
    Match(5, 0x1000 + 0x40 * static_cast<uint32_t>(I) + 5); // low bits 5 each time
  Match(12, 0x2000);                                        // repeated distance, length over 10

  BitWriter Bits;
  LzWriterCounters Counters;
  LzBlockWriter Writer(Bits, &Counters);
  LzCoderState State;
  Writer.WriteBlock(State, Tokens.data(), Data.size() - 1000, true);
  Writer.WriteBlock(State, Tokens.data() + Data.size() - 1000, 1000, false);
  Writer.WriteBlock(State, Tokens.data() + Data.size(), Tokens.size() - Data.size(), false);
  Writer.EndEntry(State);
  Bytes Packed;
  Bits.TakeFinished(Packed);
  EXPECT_TRUE(DecodeAll({Packed}, {Want.size()}, {false}) == Want);

  const uint32_t* F = Counters.Symbols.Freqs;
  EXPECT_GT(F[SYMBOL_REPEAT_LAST], 0u);
  for (uint32_t R = SYMBOL_REPEAT_DIST + 1; R < SYMBOL_REPEAT_DIST + 4; ++R)
    EXPECT_GT(F[R], 0u) << R;
  EXPECT_GT(F[SYMBOL_SHORT_MATCH + 3], 0u);
  EXPECT_GT(F[SYMBOL_SHORT_MATCH + 7], 0u);
  EXPECT_GT(F[LOW_DISTANCE_LENGTHS_AT + LOW_DIST_REPEAT_SYMBOL], 0u);
  EXPECT_EQ(Counters.Headers, 3u);
}

// The encoder over data made to need them uses every kind too, and a solid run of small
// entries continues the tables without headers.
TEST(LzEncoderTest, EncoderUsesEveryKindAndContinuesSolidTables) {
  std::mt19937 Rng(9);
  Bytes Data;
  // Records with a fixed stride: repeated distances and equal low distance bits.
  for (uint32_t I = 0; I < 20000; ++I) {
    const uint32_t Fields[4] = {I, I * 7 % 13, 0x12345678, static_cast<uint32_t>(Rng() % 4)};
    for (uint32_t V : Fields)
      for (int B = 0; B < 4; ++B)
        Data.push_back(static_cast<uint8_t>(V >> (8 * B)));
  }
  // Text with short repeats, then a far copy.
  for (int I = 0; I < 30000; ++I)
    Data.push_back(static_cast<uint8_t>("abcab cabd "[Rng() % 11]));
  const Bytes Head(Data.begin(), Data.begin() + 70000);
  Data.insert(Data.end(), Head.begin(), Head.end());

  for (int Level : {1, 3, 5}) {
    LzEncoder Encoder(Level);
    std::vector<Bytes> Entries;
    std::vector<size_t> Sizes;
    std::vector<bool> Solid;
    Entries.push_back(Encoder.EncodeBytes(Data.data(), Data.size(), false));
    Sizes.push_back(Data.size());
    Solid.push_back(false);
    Bytes Want = Data;
    for (int I = 0; I < 30; ++I) {
      const Bytes Small(Data.begin() + 1000 * I, Data.begin() + 1000 * I + 300);
      Entries.push_back(Encoder.EncodeBytes(Small.data(), Small.size(), true));
      Sizes.push_back(Small.size());
      Solid.push_back(true);
      Want.insert(Want.end(), Small.begin(), Small.end());
    }
    EXPECT_TRUE(DecodeAll(Entries, Sizes, Solid) == Want) << Level;
    const LzWriterCounters& C = Encoder.Counters();
    const uint32_t* F = C.Symbols.Freqs;
    uint32_t Reps = 0, Shorts = 0, Longs = 0;
    for (uint32_t S = SYMBOL_REPEAT_DIST; S < SYMBOL_SHORT_MATCH; ++S)
      Reps += F[S];
    for (uint32_t S = SYMBOL_SHORT_MATCH; S < SYMBOL_LONG_MATCH; ++S)
      Shorts += F[S];
    for (uint32_t S = SYMBOL_LONG_MATCH; S < MAIN_SYMBOLS; ++S)
      Longs += F[S];
    EXPECT_GT(Reps, 0u) << Level;
    // The lazy level takes no match of two bytes here: none saves what its decoding costs.
    if (Level > 1) EXPECT_GT(Shorts, 0u) << Level;
    EXPECT_GT(Longs, 0u) << Level;
    EXPECT_GT(F[SYMBOL_REPEAT_LAST], 0u) << Level;
    EXPECT_GT(C.ContinuedEntries, 0u) << Level;
  }
}

// A copy of the first bytes exactly one window later: both match finders reach that far, so
// of random data only the copy shrinks.
TEST(LzEncoderTest, MatchesReachTheWholeWindow) {
  std::mt19937 Rng(12);
  Bytes Data(WINDOW_SIZE);
  for (uint8_t& B : Data)
    B = static_cast<uint8_t>(Rng());
  constexpr size_t COPIED = 40000;
  Data.insert(Data.end(), Data.begin(), Data.begin() + COPIED);
  for (int Level : {3, 5}) {
    LzEncoder Encoder(Level);
    const Bytes Packed = Encoder.EncodeBytes(Data.data(), Data.size(), false);
    EXPECT_LT(Packed.size(), WINDOW_SIZE + COPIED / 4) << Level;
    EXPECT_TRUE(DecodeAll({Packed}, {Data.size()}, {false}) == Data) << Level;
  }
}

// Data whose statistics change gets new tables where they change. Changes that new tables
// would code only a few bytes smaller keep the tables at the default level, where a split
// must pay for the decoder's table rebuild; the best level splits for any saving.
TEST(LzEncoderTest, NewTablesWhereThatPaysForTheirRebuild) {
  std::mt19937 Rng(21);
  const auto Words = [&](size_t Size, const char* Letters, size_t Count) {
    Bytes Text;
    while (Text.size() < Size)
      Text.push_back(Rng() % 6 == 0 ? ' ' : static_cast<uint8_t>(Letters[Rng() % Count]));
    return Text;
  };
  Bytes Mixed = Words(300000, "etaoinshr", 9);
  const Bytes Binary = Words(300000, "\x01\x80\xC3\xFE\x11\x42\x99\x07\x66\xAA", 10);
  Mixed.insert(Mixed.end(), Binary.begin(), Binary.end());
  // Pieces with and without a rare letter: a new table saves a little at each change.
  Bytes Slight;
  for (int Chunk = 0; Chunk < 12; ++Chunk) {
    Bytes Part = Words(65536, "etaoinshr", 9);
    if (Chunk % 2 != 0)
      for (size_t I = 0; I < Part.size(); I += 120)
        Part[I] = 'z';
    Slight.insert(Slight.end(), Part.begin(), Part.end());
  }

  const auto Headers = [](int Level, const Bytes& Data) {
    LzEncoder Encoder(Level);
    const Bytes Packed = Encoder.EncodeBytes(Data.data(), Data.size(), false);
    EXPECT_TRUE(DecodeAll({Packed}, {Data.size()}, {false}) == Data) << Level;
    return Encoder.Counters().Headers;
  };
  EXPECT_GE(Headers(LZ_DEFAULT_LEVEL, Mixed), 2u);
  const uint64_t Default = Headers(LZ_DEFAULT_LEVEL, Slight);
  const uint64_t Best = Headers(LZ_MAX_LEVEL, Slight);
  // Splitting at each change would give 12 blocks, and the default level's own parse with
  // any saving taken gives 5.
  EXPECT_LE(Default, 3u);
  EXPECT_GE(Best, 8u);
}

} // namespace

namespace {

// A filter record goes in where the entry has produced exactly its offset, and no match spans
// it: the decoder reads the bytes before it intact, whatever its filter layer then makes of
// the record.
TEST(LzEncoderTest, FilterRecordsGoWhereTheyArePlaced) {
  Bytes Data(5000);
  for (size_t I = 0; I < Data.size(); ++I)
    Data[I] = static_cast<uint8_t>("abcdefgh"[I % 8]);
  LzEncoder Encoder(3);
  LzPlacedFilterRecord Placed;
  Placed.Offset = 1003;
  Placed.Record.Flags = 0x80;
  Placed.Record.Body = {0x04, 0x00, 0x00};
  Encoder.QueueFilterRecords({Placed});
  const Bytes Packed = Encoder.EncodeBytes(Data.data(), Data.size(), false);
  EXPECT_EQ(Encoder.Counters().Symbols.Freqs[SYMBOL_FILTER], 1u);

  MemoryIo Io(Packed);
  Unpacker U(&Io);
  U.Init();
  U.SetTargetSize(static_cast<int64_t>(Data.size()));
  U.DecodeFile(29, false);
  ASSERT_GE(Io.Output.size(), Placed.Offset);
  EXPECT_TRUE(std::equal(Io.Output.begin(), Io.Output.begin() + 1003, Data.begin()));
  if (U.GetLastEnd() == UNPACK_END_FILTER) EXPECT_EQ(Io.Output.size(), Placed.Offset);

  // The queue is for one entry: the next one has no record.
  const Bytes Again = Encoder.EncodeBytes(Data.data(), Data.size(), false);
  EXPECT_EQ(Encoder.Counters().Symbols.Freqs[SYMBOL_FILTER], 1u);
  MemoryIo Io2(Again);
  Unpacker U2(&Io2);
  U2.Init();
  U2.SetTargetSize(static_cast<int64_t>(Data.size()));
  U2.DecodeFile(29, false);
  EXPECT_TRUE(Io2.Output == Data);
}

} // namespace
