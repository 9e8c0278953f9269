// The PPM encoder through the real decoder: every order, memory sizes that make the model
// restart, the escape protocol, solid entries and PPM blocks mixed with LZ blocks.

#include "pack/ppm_encoder.h"
#include "unit/ppm/ppm_test_data.h"
#include "unit/unpack/lz_test_stream.h"
#include "unpack/unpacker.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using ppm_test::Bytes;

struct Decoder {
  Decoder() : Unpack(std::make_unique<Unpacker>(&Io)) { Unpack->Init(); }
  Bytes Decode(const Bytes& Packed, size_t Target, bool Solid = false) {
    Io.Next(Packed);
    Unpack->SetTargetSize(int64_t(Target));
    Unpack->DecodeFile(29, Solid);
    EXPECT_EQ(Unpack->GetLastEnd(), UNPACK_END_OF_ENTRY);
    return Io.Output;
  }
  MemoryIo Io;
  std::unique_ptr<Unpacker> Unpack;
};

PpmEntrySettings Settings(int Order, uint32_t MemoryMb) {
  PpmEntrySettings S = DefaultPpmEntrySettings();
  S.Model.MaxOrder = Order;
  S.Model.MemoryMb = MemoryMb;
  return S;
}

Bytes Encode(PpmEntryEncoder& Encoder, const Bytes& Data, bool Solid = false) {
  Bytes Packed;
  EXPECT_TRUE(Encoder.EncodeBuffer(Data, Solid, Packed));
  return Packed;
}

Bytes Concat(Bytes A, const Bytes& B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

TEST(PpmEncoderTest, OrderFieldsRoundTrip) {
  for (int Order = 2; Order <= 64; Order++) {
    const int Expressible = PpmExpressibleOrder(Order);
    EXPECT_LE(Expressible, Order);
    EXPECT_GT(Expressible, Order - 3);
    EXPECT_EQ(PpmOrderFromField(PpmOrderField(Expressible)), Expressible);
  }
  EXPECT_EQ(PpmExpressibleOrder(1), 2);
  EXPECT_EQ(PpmExpressibleOrder(100), 64);
  EXPECT_EQ(PpmOrderField(6), 5);
  EXPECT_EQ(PpmOrderField(28), 0x13);
  EXPECT_EQ(PpmOrderField(64), 0x1F);
}

// Every order from 2 to 64 over text, binary-like and random data. At 1 MB the higher orders
// restart the model several times within the entry.
TEST(PpmEncoderTest, RoundTripsEveryOrder) {
  const Bytes Inputs[] = {ppm_test::EnglishText(150000), ppm_test::BinaryRecords(100000),
                          ppm_test::RandomBytes(30000)};
  Decoder D;
  for (int Order = 2; Order <= 64; Order++) {
    const Bytes& Input = Inputs[Order % 3];
    PpmEntryEncoder Encoder(Settings(Order, 1));
    const Bytes Packed = Encode(Encoder, Input);
    ASSERT_EQ(D.Decode(Packed, Input.size()), Input) << "order " << Order;
    if (Order >= 24 && Order % 3 == 0) // text
      EXPECT_GT(Encoder.RestartCount(), 0u) << "order " << Order;
  }
}

// Long runs and long repeats: the escapes for runs and matches take over where they pay, and
// the escape character itself occurs in the data.
TEST(PpmEncoderTest, RunsMatchesAndTheEscapeCharacter) {
  Bytes Data = ppm_test::EnglishText(20000);
  Data.insert(Data.end(), 5000, 0);
  const Bytes Repeat(Data.begin() + 1000, Data.begin() + 3000);
  Data = Concat(Data, ppm_test::RandomBytes(30000));
  Data = Concat(Data, Repeat);
  for (int Value = 0; Value < 256; Value++)
    Data.insert(Data.end(), 3, uint8_t(Value));

  Decoder D;
  PpmEntryEncoder Plain(Settings(6, 4));
  PpmEntrySettings NoEscapes = Settings(6, 4);
  NoEscapes.MinLongMatch = NoEscapes.MinRun = 0;
  PpmEntryEncoder Literal(NoEscapes);
  const Bytes WithEscapes = Encode(Plain, Data);
  const Bytes Literals = Encode(Literal, Data);
  EXPECT_EQ(D.Decode(WithEscapes, Data.size()), Data);
  EXPECT_EQ(D.Decode(Literals, Data.size()), Data);
  EXPECT_LT(WithEscapes.size(), Literals.size());
}

TEST(PpmEncoderTest, ExplicitEscapesDecode) {
  PpmEncoder Encoder;
  Bytes Packed;
  const PpmModelSettings Model;
  ASSERT_TRUE(Encoder.StartBlock(Packed, &Model, 'e'));
  EXPECT_EQ(Packed, Bytes({0xE5, 15, 'e'}));
  for (const char C : std::string("hello"))
    Encoder.EncodeLiteral(uint8_t(C));
  Encoder.EncodeRun(PPM_RUN_MIN_LENGTH);
  Encoder.EncodeLongMatch(PPM_LONG_MATCH_MAX_LENGTH, 3);
  Encoder.EncodeLongMatch(PPM_LONG_MATCH_MIN_LENGTH, 200);
  Encoder.EndEntry();
  ASSERT_FALSE(Encoder.HasFailed());

  Bytes Expected = ppm_test::FromString("hellooooo"); // the run adds 4 copies
  for (uint32_t I = 0; I < PPM_LONG_MATCH_MAX_LENGTH; I++)
    Expected.push_back(Expected[Expected.size() - 3]);
  for (uint32_t I = 0; I < PPM_LONG_MATCH_MIN_LENGTH; I++)
    Expected.push_back(Expected[Expected.size() - 200]);
  Decoder D;
  EXPECT_EQ(D.Decode(Packed, Expected.size()), Expected);
}

// Solid entries continue the model (smaller output), and a non-solid entry after them starts
// over with escape character 2.
TEST(PpmEncoderTest, SolidEntriesContinueTheModel) {
  const Bytes Entries[] = {ppm_test::EnglishText(30000, 21), ppm_test::EnglishText(30000, 22),
                           ppm_test::BinaryRecords(30000, 23)};
  PpmEntryEncoder SolidEncoder(Settings(8, 8));
  PpmEntryEncoder Separate(Settings(8, 8));
  Decoder D;
  for (int I = 0; I < 3; I++) {
    const Bytes Packed = Encode(SolidEncoder, Entries[I], I != 0);
    EXPECT_EQ(D.Decode(Packed, Entries[I].size(), I != 0), Entries[I]) << I;
    if (I == 1) EXPECT_LT(Packed.size(), Encode(Separate, Entries[I]).size());
  }
  const Bytes Again = Encode(SolidEncoder, Entries[0], false);
  EXPECT_EQ(D.Decode(Again, Entries[0].size(), false), Entries[0]);
}

// A PPM block ends with escape 0, an LZ block follows at the next byte, and its block end leads
// to a PPM block that continues the model.
TEST(PpmEncoderTest, MixesPpmAndLzBlocksInOneEntry) {
  const Bytes Text = ppm_test::EnglishText(8000);
  PpmEncoder Encoder;
  Bytes Packed;
  const PpmModelSettings Model{8, 2};
  ASSERT_TRUE(Encoder.StartBlock(Packed, &Model, 2));
  for (size_t I = 0; I < 5000; I++)
    Encoder.EncodeLiteral(Text[I]);
  Encoder.EndBlock();

  LzStreamBuilder Lz;
  Lz.Header();
  Lz.Literals({'[', ']'});
  Lz.LongMatch(20, 4000);
  Lz.Main(SYMBOL_BLOCK_END);
  Lz.Bits(1, 1);
  Packed = Concat(Packed, Lz.Take());

  ASSERT_TRUE(Encoder.StartBlock(Packed, nullptr, 2));
  EXPECT_EQ(Packed.back(), 0x80); // continues the model; no escape character
  for (size_t I = 5000; I < Text.size(); I++)
    Encoder.EncodeLiteral(Text[I]);
  Encoder.EndEntry();

  Bytes Expected(Text.begin(), Text.begin() + 5000);
  Expected.push_back('[');
  Expected.push_back(']');
  Expected.insert(Expected.end(), Expected.end() - 4000, Expected.end() - 3980);
  Expected.insert(Expected.end(), Text.begin() + 5000, Text.end());
  Decoder D;
  EXPECT_EQ(D.Decode(Packed, Expected.size()), Expected);
}

// Filter records after escape 3: the forward delta filter's records and stored blocks go
// through the PPM coder, and the decoder's filter layer gives back the original bytes.
TEST(PpmEncoderTest, FilterRecordsAfterEscapeThree) {
  const Bytes Data = ppm_test::BinaryRecords(300000, 41);
  const FilterChoice Choice{FILTER_DELTA, 4, 0, 0, Data.size()};
  FilterRecordWriter Writer;
  Writer.Reset();
  const FilteredEntry Entry = ApplyForwardFilters(Data.data(), Data.size(), Choice, Writer);
  ASSERT_GT(Entry.Records.size(), 1u);

  PpmEntryEncoder Encoder(Settings(6, 8));
  Encoder.QueueFilterRecords(Entry.Records);
  const Bytes Packed = Encode(Encoder, Entry.Data);
  Decoder D;
  EXPECT_EQ(D.Decode(Packed, Data.size()), Data);

  // The same records written one by one through PpmEncoder.
  PpmEncoder Direct;
  Bytes Stream;
  const PpmModelSettings Model{4, 2};
  ASSERT_TRUE(Direct.StartBlock(Stream, &Model, 2));
  size_t Next = 0;
  for (size_t I = 0; I < Entry.Data.size(); I++) {
    while (Next < Entry.Records.size() && Entry.Records[Next].Position == I)
      Direct.EncodeFilterRecord(Entry.Records[Next++].Bytes);
    Direct.EncodeLiteral(Entry.Data[I]);
  }
  Direct.EndEntry();
  Decoder D2;
  EXPECT_EQ(D2.Decode(Stream, Data.size()), Data);
}

// The streaming entry encoder: input read in pieces across its 1 MB chunks, output written as
// it is produced.
TEST(PpmEncoderTest, StreamsLargeEntries) {
  Bytes Data = ppm_test::EnglishText(1500000, 31);
  Data = Concat(Data, Bytes(Data.begin() + 1048000, Data.begin() + 1049500)); // crosses a chunk
  Data = Concat(Data, ppm_test::BinaryRecords(700000));

  class PieceSource final : public ByteSource {
  public:
    explicit PieceSource(const Bytes& Bytes) : Data(Bytes) {}
    int64_t Read(uint8_t* Buffer, size_t Size) override {
      const size_t N = std::min({Size, Data.size() - Pos, size_t(70001)});
      std::copy_n(Data.begin() + ptrdiff_t(Pos), N, Buffer);
      Pos += N;
      return int64_t(N);
    }
    const Bytes& Data;
    size_t Pos = 0;
  } Source(Data);
  class Collector final : public PackedOutput {
  public:
    bool WritePacked(const uint8_t* Bytes, size_t Size) override {
      Packed.insert(Packed.end(), Bytes, Bytes + Size);
      return true;
    }
    ppm_test::Bytes Packed;
  } Sink;

  PpmEntryEncoder Encoder(Settings(6, 16));
  ASSERT_TRUE(Encoder.Encode(Source, Sink, false));
  EXPECT_EQ(Encoder.UnpackVersion(), 29);
  Decoder D;
  EXPECT_EQ(D.Decode(Sink.Packed, Data.size()), Data);
}

} // namespace
