// PpmDecoder: block headers, the carry-less range decoder against known streams, model
// continuation across blocks, and damaged streams.

#include "base/crc32.h"
#include "ppm/model_decode.h"
#include "unit/ppm/ppm_stream_builder.h"
#include "unit/ppm/ppm_test_data.h"
#include "unpack/ppm_decoder.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

using ppm_test::Bytes;

constexpr uint32_t MB = 1u << 20;

// Reads from memory; past the end it returns zeros, as a stale input buffer would.
class MemoryReader final : public PpmByteReader {
public:
  explicit MemoryReader(Bytes Bytes) : Data(std::move(Bytes)) {}
  uint8_t ReadPpmByte() override { return Pos < Data.size() ? Data[Pos++] : (Pos++, 0); }
  Bytes Data;
  size_t Pos = 0;
};

Bytes FromHex(const std::string& Hex) {
  Bytes Data;
  for (size_t I = 0; I + 1 < Hex.size(); I += 2)
    Data.push_back(uint8_t(std::stoi(Hex.substr(I, 2), nullptr, 16)));
  return Data;
}

Bytes Concat(Bytes A, const Bytes& B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

Bytes DecodeValues(PpmDecoder& Decoder, size_t Count) {
  Bytes Values;
  for (size_t I = 0; I < Count; I++) {
    const int Value = Decoder.DecodePpmSymbol();
    if (Value < 0) break;
    Values.push_back(uint8_t(Value));
  }
  return Values;
}

TEST(PpmDecoderTest, OrderFieldsAndMemoryBytes) {
  const int Orders[32] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                          19, 22, 25, 28, 31, 34, 37, 40, 43, 46, 49, 52, 55, 58, 61, 64};
  for (uint32_t Field = 0; Field < 32; Field++)
    EXPECT_EQ(PpmOrderFromField(Field), Orders[Field]) << Field;
  EXPECT_EQ(PpmOrderFromField(0x13), 28);
  EXPECT_EQ(PpmModelMemorySize(0), 1 * MB);
  EXPECT_EQ(PpmModelMemorySize(0x0F), 16 * MB);
  EXPECT_EQ(PpmModelMemorySize(0xFF), 256 * MB);
}

// The streams of the carry-less coder around the checked model (abracadabra, and the numbers
// 0-2999 at memory sizes that make the model restart); the decoder must take in exactly them.
TEST(PpmDecoderTest, DecodesKnownCarryLessStreamsExactly) {
  struct Case {
    std::string Stream;
    std::string Text;
  } const Short[] = {
      {"61037c120ce594f61ae000", "abracadabra"},
      {"00000000", ""},
      {"609f609f", "a"},
      {"60fd2bdf00", std::string(20, 'a')},
      {"61037c120ce594fdcb3bd0980000", "abracadabra abracadabra abracadabra"},
  };
  for (const Case& C : Short) {
    PpmDecoder Decoder;
    int32_t Escape = 2;
    MemoryReader In(Concat({0xA5, 0x0F}, FromHex(C.Stream)));
    ASSERT_TRUE(Decoder.PpmStartBlock(In, Escape));
    EXPECT_EQ(DecodeValues(Decoder, C.Text.size()), ppm_test::FromString(C.Text));
    EXPECT_EQ(In.Pos, In.Data.size()) << C.Text;
  }

  const Bytes Numbers = ppm_test::Numbers();
  struct Long {
    int Order;
    uint32_t Memory;
    size_t Length;
    uint32_t Crc;
  } const Restarting[] = {
      {6, 16 * MB, 4310, 0x36304fba},
      {6, 2048, 7035, 0xe81a8574},
      {64, 4096, 5026, 0xb56fcf44},
      {4, 65536, 4567, 0x25bce87e},
  };
  for (const Long& C : Restarting) {
    // Memory sizes below 1 MB exist only for the model itself, so code the stream here.
    PpmModel Encoder;
    ASSERT_TRUE(Encoder.ReserveMemory(C.Memory));
    Encoder.StartModel(C.Order);
    Bytes Stream;
    RangeEncoder Out;
    Out.Init(Stream);
    for (const uint8_t Byte : Numbers)
      Encoder.EncodeSymbol(Out, Byte);
    Out.Flush();
    EXPECT_EQ(Stream.size(), C.Length);
    EXPECT_EQ(~Crc32(0xFFFFFFFFu, Stream.data(), Stream.size()), C.Crc);

    PpmModel Model;
    ASSERT_TRUE(Model.ReserveMemory(C.Memory));
    Model.StartModel(C.Order);
    MemoryReader In(Stream);
    RangeDecoder Coder;
    Coder.Init(In);
    Bytes Back;
    for (size_t I = 0; I < Numbers.size(); I++)
      Back.push_back(uint8_t(Model.DecodeSymbol(Coder)));
    EXPECT_EQ(Back, Numbers) << "order " << C.Order;
    EXPECT_EQ(In.Pos, Stream.size());
  }
}

TEST(PpmDecoderTest, HeadersStartModelsAndSetTheEscapeCharacter) {
  PpmStreamBuilder Builder;
  Builder.Header(0xA5, 0x0F);
  Builder.Values({'x', 'y'});
  Builder.Flush();
  PpmDecoder Decoder;
  int32_t Escape = 2;
  MemoryReader In(Builder.Out);
  ASSERT_TRUE(Decoder.PpmStartBlock(In, Escape));
  EXPECT_EQ(Decoder.MaxOrder(), 6);
  EXPECT_EQ(Decoder.ModelMemorySize(), 16 * MB);
  EXPECT_EQ(Escape, 2);
  EXPECT_EQ(DecodeValues(Decoder, 2), Bytes({'x', 'y'}));

  PpmStreamBuilder WithEscape;
  WithEscape.Header(0xE5, 0x0F, 0x03);
  WithEscape.Values({'x'});
  WithEscape.Flush();
  MemoryReader In2(WithEscape.Out);
  ASSERT_TRUE(Decoder.PpmStartBlock(In2, Escape));
  EXPECT_EQ(Escape, 3);
  EXPECT_EQ(Decoder.MaxOrder(), 6);
  EXPECT_EQ(DecodeValues(Decoder, 1), Bytes({'x'})); // a new model, even at the same size

  for (const uint8_t Flags : {0xB3, 0xBF}) {
    PpmStreamBuilder High;
    High.Header(Flags, 0);
    High.Values({'q'});
    High.Flush();
    MemoryReader In3(High.Out);
    ASSERT_TRUE(Decoder.PpmStartBlock(In3, Escape));
    EXPECT_EQ(Decoder.MaxOrder(), Flags == 0xB3 ? 28 : 64);
    EXPECT_EQ(Decoder.ModelMemorySize(), 1 * MB);
    EXPECT_EQ(DecodeValues(Decoder, 1), Bytes({'q'}));
  }
}

TEST(PpmDecoderTest, OrderOneAndMissingModelFail) {
  PpmDecoder Decoder;
  int32_t Escape = 2;
  // Continuing before any model exists reads nothing beyond the first byte.
  MemoryReader NoModel({0x85, 0x11, 0x22, 0x33, 0x44});
  EXPECT_FALSE(Decoder.PpmStartBlock(NoModel, Escape));
  EXPECT_EQ(NoModel.Pos, 1u);
  EXPECT_FALSE(Decoder.HasModelMemory());

  MemoryReader First({0xA5, 0x00, 0, 0, 0, 0});
  ASSERT_TRUE(Decoder.PpmStartBlock(First, Escape));
  EXPECT_TRUE(Decoder.HasModelMemory());
  // Order field 0 with the new-model bit gives order 1: the memory goes and the block fails.
  MemoryReader OrderOne({0xA0, 0x00, 0, 0, 0, 0});
  EXPECT_FALSE(Decoder.PpmStartBlock(OrderOne, Escape));
  EXPECT_FALSE(Decoder.HasModelMemory());
  MemoryReader Continue({0x80, 0, 0, 0, 0});
  EXPECT_FALSE(Decoder.PpmStartBlock(Continue, Escape));
}

// A block header without the new-model bit continues the model exactly, with a new range
// decoder; the result equals one block holding all the values. So it does in another decoder
// after the model was swapped into it (the decode-ahead threads hand theirs to the
// extraction's decoder this way).
TEST(PpmDecoderTest, BlocksWithoutNewModelContinueTheModel) {
  const Bytes Text = ppm_test::EnglishText(30000);
  const Bytes FirstHalf(Text.begin(), Text.begin() + 12345);
  const Bytes SecondHalf(Text.begin() + 12345, Text.end());
  PpmStreamBuilder Builder;
  Builder.Header(0xA7, 0x00);
  Builder.Bytes(FirstHalf);
  Builder.Flush();
  const size_t FirstBlock = Builder.Out.size();
  Builder.Header(0x80);
  Builder.Bytes(SecondHalf);
  Builder.Flush();

  for (const bool Swapped : {false, true}) {
    PpmDecoder Built;
    PpmDecoder Other;
    int32_t Escape = 2;
    MemoryReader In(Builder.Out);
    ASSERT_TRUE(Built.PpmStartBlock(In, Escape));
    EXPECT_EQ(DecodeValues(Built, FirstHalf.size()), FirstHalf);
    EXPECT_EQ(In.Pos, FirstBlock);
    PpmDecoder& Second = Swapped ? Other : Built;
    if (Swapped) {
      PpmModel Holder;
      Built.SwapModel(Holder);
      Other.SwapModel(Holder);
      EXPECT_FALSE(Built.HasModelMemory());
      EXPECT_FALSE(Holder.HasMemory());
    }
    ASSERT_TRUE(Second.PpmStartBlock(In, Escape)) << Swapped;
    EXPECT_EQ(Second.MaxOrder(), 8);
    EXPECT_EQ(DecodeValues(Second, SecondHalf.size()), SecondHalf) << Swapped;
    EXPECT_EQ(In.Pos, Builder.Out.size());
  }
}

// With a gate, model memory is claimed before it is reserved, once per model; a refusal fails
// the block and leaves no model, where without a gate a failed reservation ends the run.
TEST(PpmDecoderTest, GateClaimsModelMemoryAndMayRefuseIt) {
  class Gate final : public PpmMemoryGate {
  public:
    bool ClaimModelMemory(uint32_t Size) override {
      Claims.push_back(Size);
      return Allow;
    }
    std::vector<uint32_t> Claims;
    bool Allow = true;
  } Budget;
  PpmDecoder Decoder;
  Decoder.SetMemoryGate(&Budget);
  int32_t Escape = 2;
  MemoryReader Two({0xA5, 0x01, 0, 0, 0, 0, 0xA5, 0x01, 0, 0, 0, 0, 0xA5, 0x02, 0, 0, 0, 0});
  ASSERT_TRUE(Decoder.PpmStartBlock(Two, Escape));
  ASSERT_TRUE(Decoder.PpmStartBlock(Two, Escape)) << "the same size: no new claim";
  Budget.Allow = false;
  EXPECT_FALSE(Decoder.PpmStartBlock(Two, Escape)) << "another size, refused";
  EXPECT_FALSE(Decoder.HasModelMemory());
  EXPECT_EQ(Budget.Claims, (std::vector<uint32_t>{2 * MB, 3 * MB}));
}

// The end mark (an escape past the shortest context) ends decoding; the model then has no
// current context, so a block that continues it fails.
TEST(PpmDecoderTest, EndMarkLeavesNoModelToContinue) {
  PpmStreamBuilder Builder;
  Builder.Header(0xA5, 0x00);
  Builder.Values({'a', 'b', -1});
  Builder.Flush();
  Builder.Out.insert(Builder.Out.end(), {0x80, 0, 0, 0, 0});
  PpmDecoder Decoder;
  int32_t Escape = 2;
  MemoryReader In(Builder.Out);
  ASSERT_TRUE(Decoder.PpmStartBlock(In, Escape));
  EXPECT_EQ(DecodeValues(Decoder, 5), Bytes({'a', 'b'}));
  EXPECT_EQ(Decoder.DecodePpmSymbol(), -1);
  EXPECT_FALSE(Decoder.PpmStartBlock(In, Escape));
}

// Damaged streams: flipped bytes, truncation and noise must never make the decoder read or write
// outside its memory (run under ASan), and a decoder that failed must survive further blocks.
TEST(PpmDecoderTest, DamagedStreamsFailSafely) {
  std::mt19937 Random(99);
  const Bytes Inputs[] = {ppm_test::EnglishText(20000), ppm_test::BinaryRecords(20000),
                          ppm_test::RandomBytes(3000)};
  PpmDecoder Decoder;
  for (int Round = 0; Round < 120; Round++) {
    const Bytes& Input = Inputs[Round % 3];
    PpmStreamBuilder Builder;
    const uint8_t Flags = uint8_t(0xA0 | (1 + Random() % 31));
    Builder.Header(Flags, 0);
    Builder.Bytes(Input);
    Builder.Flush();
    Bytes Stream = Builder.Out;
    switch (Round % 4) {
    case 0: // flipped bits
      for (int I = 0; I < 1 + Round % 5; I++)
        Stream[2 + Random() % (Stream.size() - 2)] ^= uint8_t(1 << (Random() % 8));
      break;
    case 1: // truncated
      Stream.resize(2 + Random() % (Stream.size() - 2));
      break;
    case 2: // noise after a valid start
      for (size_t I = Stream.size() / 2; I < Stream.size(); I++)
        Stream[I] = uint8_t(Random());
      break;
    default: // pure noise, continuing the model of the previous round
      for (size_t I = 0; I < Stream.size(); I++)
        Stream[I] = uint8_t(Random());
      Stream[0] = 0x80;
      break;
    }
    MemoryReader In(Stream);
    int32_t Escape = 2;
    if (!Decoder.PpmStartBlock(In, Escape)) continue;
    for (size_t I = 0; I < 2 * Input.size() && Decoder.DecodePpmSymbol() >= 0; I++) {
    }
  }
}

} // namespace
