#include "lz_test_stream.h"
#include "unpack/unpacker.h"

#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

struct Decoder {
  explicit Decoder(size_t Chunk = SIZE_MAX)
      : Io({}, Chunk), Unpack(std::make_unique<Unpacker>(&Io)) {
    Unpack->Init();
  }
  // Decodes one entry and returns its delivered bytes.
  Bytes Decode(const Bytes& Packed, int64_t Target, bool Solid = false) {
    Io.Next(Packed);
    Unpack->SetTargetSize(Target);
    Unpack->DecodeFile(29, Solid);
    return Io.Output;
  }
  MemoryIo Io;
  std::unique_ptr<Unpacker> Unpack;
};

Bytes Text(const char* S) {
  return Bytes(S, S + std::strlen(S));
}

TEST(UnpackerTest, LiteralsOnlyEntryKeepsTablesForSolidContinuation) {
  LzStreamBuilder B;
  B.Header();
  B.Literals(Text("hello"));
  B.EndOfEntry(true);
  Decoder D;
  EXPECT_EQ(D.Decode(B.Take(), 5), Text("hello"));
  EXPECT_EQ(D.Unpack->GetLastEnd(), UNPACK_END_OF_ENTRY);
  EXPECT_TRUE(D.Unpack->AreTablesValid());

  // The next solid entry starts directly with symbols and may refer to the previous one.
  B.Literals(Text(" "));
  B.LongMatch(5, 6);
  B.EndOfEntry(false);
  EXPECT_EQ(D.Decode(B.Take(), 6, true), Text(" hello"));
  EXPECT_FALSE(D.Unpack->AreTablesValid());

  // With TablesValid false a solid entry reads a block header first.
  B.Header();
  B.Literals(Text("x"));
  B.RepeatMatch(0, 3);
  B.EndOfEntry();
  EXPECT_EQ(D.Decode(B.Take(), 4, true), Text("xhel"));
}

TEST(UnpackerTest, MatchKindsAndDistanceHistory) {
  LzStreamBuilder B;
  B.Header();
  B.Main(SYMBOL_REPEAT_LAST); // no match yet: produces nothing
  B.Literals(Text("A"));
  B.LongMatch(5, 1); // AAAAA
  B.Literals(Text("bcdefgh"));
  B.ShortMatch(3);            // fg -> "fg"
  B.Main(SYMBOL_REPEAT_LAST); // again distance 3, length 2: "hf"
  B.LongMatch(4, 12);         // history {12, 3, 1, 0}
  B.LongMatch(3, 7);          // history {7, 12, 3, 1}
  B.RepeatMatch(2, 2);        // distance 3: history {3, 7, 12, 1}
  B.EndOfEntry();
  Decoder D;
  const Bytes Out = D.Decode(B.Take(), 1000);
  Bytes Want = Text("AAAAAAbcdefghfghf");
  // Distance 12 from the end of "AAAAAAbcdefghfghf" (17 bytes) starts at index 5.
  for (int I = 0; I < 4; ++I)
    Want.push_back(Want[Want.size() - 12]);
  for (int I = 0; I < 3; ++I)
    Want.push_back(Want[Want.size() - 7]);
  for (int I = 0; I < 2; ++I)
    Want.push_back(Want[Want.size() - 3]);
  EXPECT_EQ(Out, Want);
  EXPECT_EQ(D.Unpack->GetDistHistory(0), 3u);
  EXPECT_EQ(D.Unpack->GetDistHistory(1), 7u);
  EXPECT_EQ(D.Unpack->GetDistHistory(2), 12u);
  EXPECT_EQ(D.Unpack->GetDistHistory(3), 1u);
}

TEST(UnpackerTest, RepeatedDistanceSymbolsReorderHistory) {
  // {a, b, c, d} with symbol 259 + i takes entry i and moves the ones before it down.
  for (uint32_t Index = 0; Index < 4; ++Index) {
    LzStreamBuilder B;
    B.Header();
    B.Literals(Bytes(64, 'z'));
    for (uint32_t Dist : {40u, 30u, 20u, 10u}) // history {10, 20, 30, 40}
      B.LongMatch(3, Dist);
    B.RepeatMatch(Index, 2);
    B.EndOfEntry();
    Decoder D;
    (void)D.Decode(B.Take(), 1000);
    uint32_t Want[4] = {10, 20, 30, 40};
    const uint32_t Taken = Want[Index];
    for (uint32_t J = Index; J > 0; --J)
      Want[J] = Want[J - 1];
    Want[0] = Taken;
    for (uint32_t J = 0; J < 4; ++J)
      EXPECT_EQ(D.Unpack->GetDistHistory(J), Want[J]) << "symbol " << 259 + Index;
  }
}

TEST(UnpackerTest, LengthBonusAtLongDistances) {
  struct Case {
    uint32_t Distance, Length;
  };
  // The coded length is the same (slot 0, 3 bytes) in all three; the distance adds the bonus.
  for (const Case C : {Case{0x1FFF, 3}, Case{0x2000, 4}, Case{0x40000, 5}}) {
    LzStreamBuilder B;
    B.Header();
    std::vector<uint8_t> Prefix(C.Distance);
    for (size_t I = 0; I < Prefix.size(); ++I)
      Prefix[I] = static_cast<uint8_t>(I * 7 + I / 251);
    B.Literals(Prefix);
    B.Main(SYMBOL_LONG_MATCH); // slot 0: coded length 3
    const uint32_t D = C.Distance - 1;
    uint32_t Slot = 0;
    while (DIST_SLOTS.Base[Slot + 1] <= D)
      ++Slot;
    B.DistSlot(Slot);
    const uint32_t Extra = D - DIST_SLOTS.Base[Slot];
    B.Bits(Extra >> 4, DIST_SLOTS.Bits[Slot] - 4);
    B.LowDist(Extra & 15);
    B.EndOfEntry();
    Decoder D2;
    const Bytes Out = D2.Decode(B.Take(), C.Distance + 100);
    ASSERT_EQ(Out.size(), C.Distance + C.Length) << C.Distance;
    EXPECT_TRUE(std::equal(Out.begin() + C.Distance, Out.end(), Prefix.begin()));
  }
}

TEST(UnpackerTest, LowDistanceRepeatCoversSixteenMatches) {
  LzStreamBuilder B;
  B.Header();
  Bytes Data(600);
  for (size_t I = 0; I < Data.size(); ++I)
    Data[I] = static_cast<uint8_t>(I % 253);
  B.Literals(Data);
  // Distance 0x1A5 has slot 17 (base 0x180, 7 bits): 3 upper bits plus the low four.
  B.LongMatch(3, 0x1A5); // low value 4, remembered
  B.Main(SYMBOL_LONG_MATCH);
  B.DistSlot(17);
  B.Bits(1, 3);
  B.LowDist(LOW_DIST_REPEAT_SYMBOL); // this match and 15 more reuse the low value 4
  for (int I = 0; I < 15; ++I)
    B.LongMatch(3, 0x195, true);
  B.LongMatch(3, 0x187); // the 17th decodes its low value again
  B.EndOfEntry();
  Decoder D;
  const Bytes Out = D.Decode(B.Take(), 10000);
  Bytes Want = Data;
  const auto Copy = [&](uint32_t Dist) {
    for (int I = 0; I < 3; ++I)
      Want.push_back(Want[Want.size() - Dist]);
  };
  Copy(0x1A5);
  Copy(0x195); // 0x180 + 1 + (1 << 4) + 4
  for (int I = 0; I < 15; ++I)
    Copy(0x195);
  Copy(0x187);
  EXPECT_EQ(Out, Want);
}

TEST(UnpackerTest, MatchesWrapAroundTheWindow) {
  // Fill the window up to 3 bytes before its end, then a match that wraps to position 0 and
  // one whose source lies across the end.
  LzStreamBuilder B;
  B.Header();
  Bytes Want;
  for (int I = 0; I < 16; ++I)
    Want.push_back(static_cast<uint8_t>('a' + I));
  B.Literals(Want);
  while (Want.size() < WINDOW_SIZE - 3) {
    const uint32_t Len =
        std::min<uint32_t>(258, WINDOW_SIZE - 3 - static_cast<uint32_t>(Want.size()));
    if (Len < 3) {
      B.Literal('q');
      Want.push_back('q');
      continue;
    }
    B.LongMatch(Len, 16);
    for (uint32_t I = 0; I < Len; ++I)
      Want.push_back(Want[Want.size() - 16]);
  }
  B.Literals(Text("XYZ"));
  Want.insert(Want.end(), {'X', 'Y', 'Z'});
  B.LongMatch(10, 5); // starts at WINDOW_SIZE: wraps to 0
  for (int I = 0; I < 10; ++I)
    Want.push_back(Want[Want.size() - 5]);
  B.LongMatch(8, 9); // reads from both ends of the window
  for (int I = 0; I < 8; ++I)
    Want.push_back(Want[Want.size() - 9]);
  B.EndOfEntry();
  Decoder D;
  const Bytes Out = D.Decode(B.Take(), static_cast<int64_t>(Want.size()));
  ASSERT_EQ(Out.size(), Want.size());
  EXPECT_TRUE(Out == Want);
}

// A match that wraps the window right after a flush near its end: the undelivered bytes at the
// window's end must survive until the next flush (a run of the inner loop that starts near the
// end must not go on after the wrap as if it had room up to there). Then matches at the largest
// distances read the previous lap, which the copies of the steps before them must not have
// disturbed.
TEST(UnpackerTest, WrapAfterAFlushKeepsUndeliveredBytesAndTheOldestHistory) {
  LzStreamBuilder B;
  B.Header();
  Bytes Want;
  const auto Copy = [&Want](uint32_t Length, uint32_t Distance) {
    for (uint32_t I = 0; I < Length; ++I)
      Want.push_back(Want[Want.size() - Distance]);
  };
  for (uint32_t I = 0; I < 251; ++I) { // a period that does not divide the window
    B.Literal(static_cast<uint8_t>(I));
    Want.push_back(static_cast<uint8_t>(I));
  }
  // Long matches at one distance, the later ones as "the last match again" (so that a lap of
  // the window takes few input bytes and one run of the inner loop can cover it).
  const auto FillTo = [&](size_t End) {
    B.LongMatch(258, 251);
    Copy(258, 251);
    while (Want.size() + 258 + 300 <= End) {
      B.Main(SYMBOL_REPEAT_LAST);
      Copy(258, 251);
    }
    while (Want.size() < End) {
      const uint8_t Byte = Want[Want.size() - 251];
      B.Literal(Byte);
      Want.push_back(Byte);
    }
  };
  // Literals first, so that the input buffer is refilled shortly before the wrap.
  for (uint32_t I = 0; I < 12300; ++I) {
    const uint8_t Byte = Want[Want.size() - 251];
    B.Literal(Byte);
    Want.push_back(Byte);
  }
  FillTo(WINDOW_SIZE - 250);
  B.LongMatch(258, 251); // from 250 before the end to 8 after it
  Copy(258, 251);
  FillTo(2 * size_t{WINDOW_SIZE} + 1000);
  for (const uint32_t Distance : {WINDOW_SIZE, WINDOW_SIZE - 3, WINDOW_SIZE - 20}) {
    B.LongMatch(5, Distance);
    Copy(5, Distance);
    B.Literal('x');
    Want.push_back('x');
    B.ShortMatch(7);
    Copy(2, 7);
  }
  B.EndOfEntry();
  Decoder D;
  const Bytes Out = D.Decode(B.Take(), static_cast<int64_t>(Want.size()));
  EXPECT_EQ(D.Unpack->GetLastEnd(), UNPACK_END_OF_ENTRY);
  ASSERT_EQ(Out.size(), Want.size());
  EXPECT_TRUE(Out == Want);
}

// A block whose literals nearly all have one code length (data that hardly compresses) takes
// the loop's four-at-once literal path. Rarer literals of another length, matches and a wrap
// of the window (after which literal stores must keep the history after them) break into it
// at every phase, with the input whole and in 7-byte reads.
TEST(UnpackerTest, LiteralRunsOfOneCodeLengthAcrossTheWrap) {
  LzStreamBuilder B;
  B.Header();
  std::vector<uint8_t> Lengths = B.Lengths;
  std::fill(Lengths.begin(), Lengths.begin() + MAIN_SYMBOLS, 0);
  std::fill(Lengths.begin(), Lengths.begin() + 254, 8);
  for (uint32_t S : {254u, 255u, SYMBOL_BLOCK_END})
    Lengths[S] = 10;
  std::fill(Lengths.begin() + SYMBOL_LONG_MATCH, Lengths.begin() + SYMBOL_LONG_MATCH + 20, 12);
  B.NewBlock(Lengths);
  Bytes Want;
  std::mt19937 Rng(31);
  while (Want.size() < WINDOW_SIZE + 300000) {
    const uint32_t Pick = Rng() % 1000;
    if (Pick < 3 && Want.size() > 100) {
      const uint32_t Length = 5 + Rng() % 36; // 5: the shortest at every distance
      const uint32_t Distance = 1 + Rng() % std::min<uint32_t>(uint32_t(Want.size()), WINDOW_SIZE);
      B.LongMatch(Length, Distance);
      for (uint32_t I = 0; I < Length; ++I)
        Want.push_back(Want[Want.size() - Distance]);
      continue;
    }
    const uint8_t Byte = Pick < 10 ? uint8_t(254 + Pick % 2) : uint8_t(Rng() % 254);
    B.Literal(Byte);
    Want.push_back(Byte);
  }
  B.EndOfEntry();
  const Bytes Packed = B.Take();
  for (const size_t Chunk : {SIZE_MAX, size_t{7}}) {
    Decoder D(Chunk);
    const Bytes Out = D.Decode(Packed, static_cast<int64_t>(Want.size()));
    EXPECT_EQ(D.Unpack->GetLastEnd(), UNPACK_END_OF_ENTRY) << "chunk " << Chunk;
    ASSERT_EQ(Out.size(), Want.size()) << "chunk " << Chunk;
    EXPECT_TRUE(Out == Want) << "chunk " << Chunk;
  }
}

// After the wrap, entries of one to three literals (codes of 2 to 6 bits) must store exactly
// their bytes: the bytes ahead are the oldest history, which matches at the largest distances
// read right after.
TEST(UnpackerTest, ShortLiteralCodesAfterTheWrapKeepTheHistoryAhead) {
  LzStreamBuilder B;
  B.Header();
  Bytes Want;
  for (uint32_t I = 0; I < 251; ++I) {
    B.Literal(static_cast<uint8_t>(I));
    Want.push_back(static_cast<uint8_t>(I));
  }
  const auto Copy = [&Want](uint32_t Length, uint32_t Distance) {
    for (uint32_t I = 0; I < Length; ++I)
      Want.push_back(Want[Want.size() - Distance]);
  };
  B.LongMatch(258, 251);
  Copy(258, 251);
  while (Want.size() < WINDOW_SIZE + 5000) {
    B.Main(SYMBOL_REPEAT_LAST);
    Copy(258, 251);
  }
  std::vector<uint8_t> Lengths = B.Lengths;
  std::fill(Lengths.begin(), Lengths.begin() + MAIN_SYMBOLS, 0);
  Lengths['a'] = Lengths['b'] = 2;
  Lengths['c'] = Lengths[SYMBOL_BLOCK_END] = 3;
  std::fill(Lengths.begin() + 'd', Lengths.begin() + 'l', 6);
  std::fill(Lengths.begin() + SYMBOL_LONG_MATCH, Lengths.begin() + SYMBOL_LONG_MATCH + 8, 6);
  B.NewBlock(Lengths);
  std::mt19937 Rng(37);
  for (int I = 0; I < 20000; ++I) {
    if (Rng() % 40 == 0) {
      const uint32_t Distance = WINDOW_SIZE - Rng() % 3; // sources at and just ahead
      B.LongMatch(6, Distance);
      Copy(6, Distance);
      continue;
    }
    const uint32_t Pick = Rng() % 8;
    const uint8_t Byte = Pick < 3   ? 'a'
                         : Pick < 6 ? 'b'
                         : Pick < 7 ? 'c'
                                    : uint8_t('d' + Rng() % 8);
    B.Literal(Byte);
    Want.push_back(Byte);
  }
  B.EndOfEntry();
  Decoder D;
  const Bytes Out = D.Decode(B.Take(), static_cast<int64_t>(Want.size()));
  EXPECT_EQ(D.Unpack->GetLastEnd(), UNPACK_END_OF_ENTRY);
  ASSERT_EQ(Out.size(), Want.size());
  EXPECT_TRUE(Out == Want);
}

TEST(UnpackerTest, TargetSizeCutsDeliveryAndEndsAtTheFirstFlush) {
  LzStreamBuilder B;
  B.Header();
  B.Literal('r');
  for (uint32_t Made = 1; Made < WINDOW_SIZE + 1000; Made += 258)
    B.LongMatch(258, 1);
  B.EndOfEntry();
  Decoder D;
  const Bytes Out = D.Decode(B.Take(), 10);
  EXPECT_EQ(Out, Bytes(10, 'r'));
  EXPECT_EQ(D.Unpack->GetLastEnd(), UNPACK_END_TARGET_PASSED);
}

// A large entry reaches its writer in parts while it is decoded, not a window at a time, and
// the parts add up to the same bytes.
TEST(UnpackerTest, LargeEntriesAreDeliveredInParts) {
  LzStreamBuilder B;
  B.Header();
  Bytes Want;
  for (uint32_t I = 0; I < 300; ++I) {
    B.Literal(static_cast<uint8_t>(I * 7));
    Want.push_back(static_cast<uint8_t>(I * 7));
  }
  while (Want.size() < WINDOW_SIZE + 1000) {
    B.LongMatch(258, 300);
    for (int I = 0; I < 258; ++I)
      Want.push_back(Want[Want.size() - 300]);
  }
  B.EndOfEntry();
  Decoder D;
  const Bytes Out = D.Decode(B.Take(), static_cast<int64_t>(Want.size()));
  EXPECT_EQ(D.Unpack->GetLastEnd(), UNPACK_END_OF_ENTRY);
  EXPECT_TRUE(Out == Want);
  EXPECT_GE(D.Io.Deliveries.size(), Want.size() / (DELIVERY_INTERVAL + MAX_STEP_LENGTH));
  for (const size_t Part : D.Io.Deliveries)
    EXPECT_LE(Part, DELIVERY_INTERVAL + MAX_STEP_LENGTH);
}

TEST(UnpackerTest, BitLengthTableEscapes) {
  // Bit-length symbols 0, 9 and 18 get codes; the fields use 15,0 (length 15) and 15,Z (Z + 2
  // zeros), and a zero run that would pass index 20 stops there.
  TestBitWriter W;
  W.Put(0b00, 2);
  W.Put(1, 4); // symbol 0: length 1
  W.Put(15, 4);
  W.Put(3, 4); // symbols 1-5: zero
  W.Put(0, 4); // 6, 7, 8: zero
  W.Put(0, 4);
  W.Put(0, 4);
  W.Put(2, 4); // symbol 9: length 2
  for (int I = 10; I < 18; ++I)
    W.Put(0, 4);
  W.Put(15, 4);
  W.Put(0, 4); // symbol 18: length 15
  W.Put(15, 4);
  W.Put(15, 4); // 17 zeros asked for, only symbol 19 left
  // Bit-length codes: 0 -> "0", 9 -> "10", 18 -> "110" followed by 14 zero bits.
  // Main table: literals 'a' and 'b' get length 9, everything else 0.
  auto PutZeros = [&](uint32_t N) {
    while (N > 0) {
      const uint32_t Run = std::min<uint32_t>(N, 10);
      if (Run >= 3) {
        W.Put(0b110, 3);
        W.Put(0, 12); // the 15-bit code of 18 is 110 followed by twelve zeros
        W.Put(Run - 3, 3);
        N -= Run;
      } else {
        W.Put(0, 1); // symbol 0: (0 + old 0) & 15 = 0
        --N;
      }
    }
  };
  PutZeros('a');
  W.Put(0b10, 2);
  W.Put(0b10, 2); // 'a' and 'b': length 9
  PutZeros(TABLE_LENGTHS_TOTAL - 'a' - 2);
  // Two 9-bit codes: 'a' = 000000000, 'b' = 000000001.
  W.Put(0b000000001, 9);
  W.Put(0b000000000, 9);
  W.Put(0b000000001, 9);
  Decoder D;
  const Bytes Out = D.Decode(W.Bytes, 3);
  EXPECT_EQ(Out, Text("bab"));
}

TEST(UnpackerTest, KeptLengthsAddModuloSixteen) {
  LzStreamBuilder B;
  B.Lengths.assign(TABLE_LENGTHS_TOTAL, 0);
  B.Lengths['c'] = 15;
  B.Lengths['d'] = 15;
  B.Lengths[SYMBOL_BLOCK_END] = 1;
  B.SetCodes();
  B.Header();
  B.Literals(Text("cd"));
  // Previous length 15 and code value 3 give 2.
  std::vector<uint8_t> Next = B.Lengths;
  Next['c'] = 2;
  Next['d'] = 2;
  Next['e'] = 2;
  Next[SYMBOL_BLOCK_END] = 2;
  B.NewBlock(Next, true);
  B.Literals(Text("edc"));
  B.EndOfEntry();
  Decoder D;
  EXPECT_EQ(D.Decode(B.Take(), 5), Text("cdedc"));
  EXPECT_EQ(D.Unpack->GetLastEnd(), UNPACK_END_OF_ENTRY);
}

TEST(UnpackerTest, LengthRepeatAtIndexZeroIsDamage) {
  TestBitWriter W;
  W.Put(0b00, 2);
  for (int I = 0; I < 20; ++I)
    W.Put(5, 4);
  W.Put(16, 5); // repeat the previous length, at index 0
  W.Put(0, 3);
  for (int I = 0; I < 8; ++I)
    W.Put(0xFF, 8);
  Decoder D;
  EXPECT_TRUE(D.Decode(W.Bytes, 100).empty());
  EXPECT_EQ(D.Unpack->GetLastEnd(), UNPACK_END_TABLE_REPEAT);
}

TEST(UnpackerTest, UnsupportedVersionDeliversNothing) {
  LzStreamBuilder B;
  B.Header();
  B.Literals(Text("abc"));
  B.EndOfEntry();
  MemoryIo Io(B.Take());
  Unpacker U(&Io);
  U.Init();
  U.SetTargetSize(3);
  U.DecodeFile(20, false);
  EXPECT_TRUE(Io.Output.empty());
  EXPECT_EQ(Io.Pos, 0u);
  EXPECT_EQ(U.GetLastEnd(), UNPACK_END_UNSUPPORTED);
  U.DecodeFile(36, false);
  EXPECT_EQ(Io.Output, Text("abc"));
}

Bytes MixedStream(uint32_t Seed, Bytes* Want) {
  std::mt19937 Rng(Seed);
  LzStreamBuilder B;
  B.Header();
  Want->clear();
  for (int I = 0; I < 20000; ++I) {
    const uint32_t Kind = Want->size() < 300 ? 0 : Rng() % 4;
    if (Kind == 0) {
      const uint8_t C = static_cast<uint8_t>(Rng());
      B.Literal(C);
      Want->push_back(C);
    } else {
      const uint32_t Dist = 1 + Rng() % std::min<size_t>(Want->size(), 70000);
      const uint32_t Len = Kind == 1 ? 2 + Rng() % 3 : 3 + Rng() % 200;
      if (Len == 2 && Dist <= 256)
        B.ShortMatch(Dist);
      else if (Len >= 3 + (Dist >= 0x2000) + (Dist >= 0x40000))
        B.LongMatch(Len, Dist);
      else
        continue;
      for (uint32_t J = 0; J < Len; ++J)
        Want->push_back((*Want)[Want->size() - Dist]);
    }
  }
  B.EndOfEntry();
  return B.Take();
}

TEST(UnpackerTest, ChunkedInputGivesIdenticalOutput) {
  Bytes Want;
  const Bytes Packed = MixedStream(7, &Want);
  for (size_t Chunk : {size_t{1}, size_t{7}, size_t{4096}, SIZE_MAX}) {
    Decoder D(Chunk);
    const Bytes Out = D.Decode(Packed, static_cast<int64_t>(Want.size()));
    EXPECT_TRUE(Out == Want) << "chunk " << Chunk;
    EXPECT_EQ(D.Unpack->GetLastEnd(), UNPACK_END_OF_ENTRY);
  }
}

TEST(UnpackerTest, DamagedStreamsEndSafely) {
  Bytes Want;
  const Bytes Packed = MixedStream(11, &Want);
  std::mt19937 Rng(99);
  Decoder D;
  for (int Round = 0; Round < 300; ++Round) {
    Bytes Bad = Packed;
    switch (Round % 3) {
    case 0: // truncated
      Bad.resize(Rng() % Bad.size());
      break;
    case 1: // flipped bits
      for (int I = 0; I < 1 + Round % 7; ++I)
        Bad[Rng() % Bad.size()] ^= static_cast<uint8_t>(1u << (Rng() % 8));
      break;
    default: // random tail
      for (size_t I = Rng() % Bad.size(); I < Bad.size(); ++I)
        Bad[I] = static_cast<uint8_t>(Rng());
      break;
    }
    const Bytes Out = D.Decode(Bad, static_cast<int64_t>(Want.size()), Round % 5 == 4);
    EXPECT_LE(Out.size(), Want.size());
  }
  // A stream that stops early delivers what it produced and ends on the overrun.
  Bytes Cut(Packed.begin(), Packed.begin() + static_cast<ptrdiff_t>(Packed.size() / 2));
  const Bytes Out = D.Decode(Cut, static_cast<int64_t>(Want.size()));
  EXPECT_EQ(D.Unpack->GetLastEnd(), UNPACK_END_INPUT_OVERRUN);
  EXPECT_LT(Out.size(), Want.size());
  EXPECT_TRUE(
      std::equal(Out.begin(), Out.begin() + static_cast<ptrdiff_t>(Out.size() / 2), Want.begin()));
}

TEST(UnpackerTest, ReadFailureEndsTheEntry) {
  Bytes Want;
  const Bytes Packed = MixedStream(3, &Want);
  Decoder D;
  D.Io.FailReads = true;
  EXPECT_TRUE(D.Decode(Packed, static_cast<int64_t>(Want.size())).empty());
  EXPECT_EQ(D.Unpack->GetLastEnd(), UNPACK_END_INPUT_FAILED);
}

} // namespace
