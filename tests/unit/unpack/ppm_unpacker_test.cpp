// The Unpacker's PPM blocks: the escape protocol, switching between PPM and LZ blocks, solid
// continuation and failures.

#include "lz_test_stream.h"
#include "unit/ppm/ppm_stream_builder.h"
#include "unit/ppm/ppm_test_data.h"
#include "unpack/unpacker.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using ppm_test::Bytes;

struct Decoder {
  Decoder() : Unpack(std::make_unique<Unpacker>(&Io)) { Unpack->Init(); }
  Bytes Decode(const Bytes& Packed, int64_t Target, bool Solid = false) {
    Io.Next(Packed);
    Unpack->SetTargetSize(Target);
    Unpack->DecodeFile(29, Solid);
    return Io.Output;
  }
  MemoryIo Io;
  std::unique_ptr<Unpacker> Unpack;
};

// One PPM entry of order 6 and 1 MB made of Values, ended by escape 2 (with escape char 2).
Bytes PpmEntry(std::initializer_list<int> Values) {
  PpmStreamBuilder Builder;
  Builder.Header(0xA5, 0x00);
  Builder.Values(Values);
  Builder.Values({2, 2});
  Builder.Flush();
  return Builder.Out;
}

TEST(PpmUnpackerTest, EscapeSequences) {
  struct Case {
    std::initializer_list<int> Values;
    Bytes Expected;
  } const Cases[] = {
      {{'a', 2, 1, 'b'}, {'a', 2, 'b'}}, // the escape character itself
      {{'a', 2, 7}, {'a', 2}},           // an unassigned code is a literal too
      {{'x', 2, 5, 10}, Bytes(15, 'x')}, // a run: 14 more copies
      {{'a', 'b', 2, 4, 0, 0, 0, 0},
       [] { // 32 bytes from distance 2
         Bytes B;
         for (int I = 0; I < 34; I++)
           B.push_back(I % 2 == 0 ? 'a' : 'b');
         return B;
       }()},
      {{'a', 'b', 'c', 2, 4, 0, 0, 1, 255},
       [] { // the longest match, distance 3
         Bytes B;
         for (int I = 0; I < 3 + 287; I++)
           B.push_back(uint8_t('a' + I % 3));
         return B;
       }()},
      {{'z', 2, 5, 255}, Bytes(260, 'z')}, // the longest run
  };
  for (const Case& C : Cases) {
    Decoder D;
    EXPECT_EQ(D.Decode(PpmEntry(C.Values), int64_t(C.Expected.size())), C.Expected);
    EXPECT_EQ(D.Unpack->GetLastEnd(), UNPACK_END_OF_ENTRY);
  }
}

TEST(PpmUnpackerTest, TheEscapeCharacterComesFromTheHeaderAndResetsPerEntry) {
  PpmStreamBuilder Builder;
  Builder.Header(0xE5, 0x00, 'q');
  Builder.Values({'a', 2, 'q', 1, 'q', 5, 0, 'q', 2});
  Builder.Flush();
  Decoder D;
  EXPECT_EQ(D.Decode(Builder.Out, 8), Bytes({'a', 2, 'q', 'q', 'q', 'q', 'q'}));
  EXPECT_EQ(D.Unpack->GetLastEnd(), UNPACK_END_OF_ENTRY);

  // A solid entry keeps 'q'; a non-solid one is back to 2.
  PpmStreamBuilder Solid;
  Solid.Header(0xA5, 0x00);
  Solid.Values({'b', 'q', 2});
  Solid.Flush();
  EXPECT_EQ(D.Decode(Solid.Out, 1, true), Bytes({'b'}));
  EXPECT_EQ(D.Decode(PpmEntry({'c', 'q'}), 2, false), Bytes({'c', 'q'}));
}

// Escape 0 switches to a block header at the next input byte: here an LZ block, whose end
// switches back to a PPM block that continues the model without the new-model bit.
TEST(PpmUnpackerTest, SwitchesBetweenPpmAndLzBlocks) {
  const Bytes Text = ppm_test::EnglishText(5000);
  const Bytes Head(Text.begin(), Text.begin() + 3000);
  const Bytes Tail(Text.begin() + 3000, Text.end());

  PpmStreamBuilder Ppm;
  Ppm.Header(0xA7, 0x02);
  Ppm.Bytes(Head); // the generated text has no byte 2
  Ppm.Values({2, 0});
  Ppm.Flush();

  LzStreamBuilder Lz;
  Lz.Header();
  Lz.Literals({'L', 'Z'});
  Lz.LongMatch(10, 100);
  Lz.Main(SYMBOL_BLOCK_END);
  Lz.Bits(1, 1); // a new block follows
  Bytes Stream = Ppm.Out;
  const Bytes LzPart = Lz.Take();
  Stream.insert(Stream.end(), LzPart.begin(), LzPart.end());

  // The reference model continues where the first block stopped.
  Ppm.Out.clear();
  Ppm.Header(0x80);
  Ppm.Bytes(Tail);
  Ppm.Values({2, 2});
  Ppm.Flush();
  Stream.insert(Stream.end(), Ppm.Out.begin(), Ppm.Out.end());

  Bytes Expected = Head;
  Expected.push_back('L');
  Expected.push_back('Z');
  Expected.insert(Expected.end(), Expected.end() - 100, Expected.end() - 90);
  Expected.insert(Expected.end(), Tail.begin(), Tail.end());
  Decoder D;
  EXPECT_EQ(D.Decode(Stream, int64_t(Expected.size())), Expected);
  EXPECT_EQ(D.Unpack->GetLastEnd(), UNPACK_END_OF_ENTRY);
  EXPECT_FALSE(D.Unpack->AreTablesValid());
}

TEST(PpmUnpackerTest, SolidEntriesContinueTheModel) {
  const Bytes First = ppm_test::EnglishText(4000, 11);
  const Bytes Second = ppm_test::EnglishText(4000, 12);
  PpmStreamBuilder Builder;
  Builder.Header(0xA5, 0x00);
  Builder.Bytes(First);
  Builder.Values({2, 2});
  Builder.Flush();
  const Bytes Entry1 = Builder.Out;
  Builder.Out.clear();
  Builder.Header(0x80);
  Builder.Bytes(Second);
  Builder.Values({2, 2});
  Builder.Flush();

  Decoder D;
  EXPECT_EQ(D.Decode(Entry1, int64_t(First.size())), First);
  EXPECT_EQ(D.Decode(Builder.Out, int64_t(Second.size()), true), Second);
  // A non-solid entry keeps the model too: its header may continue the old model.
  Builder.Out.clear();
  Builder.Header(0x80);
  Builder.Bytes(First);
  Builder.Values({2, 2});
  Builder.Flush();
  EXPECT_EQ(D.Decode(Builder.Out, int64_t(First.size()), false), First);
}

// Across solid entries: a PPM entry, an LZ entry, then a PPM entry that continues the model the
// first one left (the LZ entry does not touch it).
TEST(PpmUnpackerTest, SolidEntriesSwitchBetweenPpmAndLz) {
  const Bytes First = ppm_test::EnglishText(3000, 51);
  const Bytes Third = ppm_test::EnglishText(3000, 52);
  PpmStreamBuilder Ppm;
  Ppm.Header(0xA5, 0x00);
  Ppm.Bytes(First);
  Ppm.Values({2, 2});
  Ppm.Flush();
  const Bytes Entry1 = Ppm.Out;

  LzStreamBuilder Lz;
  Lz.Header();
  Lz.Literals({'l', 'z'});
  Lz.LongMatch(8, 1000); // reaches back into the PPM entry's bytes
  Lz.EndOfEntry(false);  // the next entry starts with a block header
  const Bytes Entry2 = Lz.Take();

  Ppm.Out.clear();
  Ppm.Header(0x80);
  Ppm.Bytes(Third);
  Ppm.Values({2, 2});
  Ppm.Flush();

  Decoder D;
  EXPECT_EQ(D.Decode(Entry1, int64_t(First.size())), First);
  Bytes Second = {'l', 'z'};
  Second.insert(Second.end(), First.end() - 998, First.end() - 990);
  EXPECT_EQ(D.Decode(Entry2, 10, true), Second);
  EXPECT_EQ(D.Unpack->GetLastEnd(), UNPACK_END_OF_ENTRY);
  EXPECT_EQ(D.Decode(Ppm.Out, int64_t(Third.size()), true), Third);
  EXPECT_EQ(D.Unpack->GetLastEnd(), UNPACK_END_OF_ENTRY);
}

TEST(PpmUnpackerTest, FailuresEndTheEntry) {
  {
    // A header that continues a model before any exists: nothing is delivered.
    Decoder D;
    EXPECT_TRUE(D.Decode({0x85, 1, 2, 3, 4, 5, 6, 7, 8}, 100).empty());
    EXPECT_EQ(D.Unpack->GetLastEnd(), UNPACK_END_PPM);
  }
  {
    // The end mark after two values: they are delivered, the entry ends.
    PpmStreamBuilder Builder;
    Builder.Header(0xA5, 0x00);
    Builder.Values({'o', 'k', -1});
    Builder.Flush();
    Decoder D;
    EXPECT_EQ(D.Decode(Builder.Out, 10), Bytes({'o', 'k'}));
    EXPECT_EQ(D.Unpack->GetLastEnd(), UNPACK_END_PPM);
  }
  {
    // A match whose values stop at the end mark.
    PpmStreamBuilder Builder;
    Builder.Header(0xA5, 0x00);
    Builder.Values({'o', 2, 4, 0, 0, -1});
    Builder.Flush();
    Decoder D;
    EXPECT_EQ(D.Decode(Builder.Out, 10), Bytes({'o'}));
    EXPECT_EQ(D.Unpack->GetLastEnd(), UNPACK_END_PPM);
  }
}

} // namespace
