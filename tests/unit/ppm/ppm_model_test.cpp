// The model against known streams of an independent variant H implementation, and round trips
// of the model through a coder at every order.

#include "base/crc32.h"
#include "oracle_coder.h"
#include "ppm/model_decode.h"
#include "ppm/model_encode.h"
#include "ppm_test_data.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using ppm_test::Bytes;

constexpr uint32_t MB = 1u << 20;

struct Encoded {
  Bytes Stream;
  uint32_t Restarts = 0;
};

Encoded EncodeWithOracleCoder(const Bytes& Input, int Order, uint32_t Memory,
                              bool EndMark = false) {
  PpmModel Model;
  EXPECT_TRUE(Model.ReserveMemory(Memory));
  Model.StartModel(Order);
  OracleRangeEncoder Coder;
  for (const uint8_t Byte : Input)
    Model.EncodeSymbol(Coder, Byte);
  if (EndMark) Model.EncodeSymbol(Coder, -1);
  Coder.Flush();
  return {Coder.Out, Model.RestartCount()};
}

// Decodes Count symbols; stops at the first failure.
Bytes DecodeWithOracleCoder(const Bytes& Stream, size_t Count, int Order, uint32_t Memory) {
  PpmModel Model;
  EXPECT_TRUE(Model.ReserveMemory(Memory));
  Model.StartModel(Order);
  OracleRangeDecoder Coder(Stream.data(), Stream.size());
  EXPECT_TRUE(Coder.Init());
  Bytes Output;
  while (Output.size() < Count) {
    const int Symbol = Model.DecodeSymbol(Coder);
    if (Symbol < 0) break;
    Output.push_back(uint8_t(Symbol));
  }
  return Output;
}

std::string Hex(const Bytes& Data) {
  static const char* const Digits = "0123456789abcdef";
  std::string Text;
  for (const uint8_t Byte : Data) {
    Text += Digits[Byte >> 4];
    Text += Digits[Byte & 15];
  }
  return Text;
}

uint32_t CrcOf(const Bytes& Data) {
  return ~Crc32(0xFFFFFFFFu, Data.data(), Data.size());
}

// Streams of the independent implementation (its own coder), for short inputs where every order
// and memory size codes alike, and for inputs that make the model restart hundreds of times.
TEST(PpmModelTest, MatchesIndependentImplementationStreams) {
  const std::string Abra = "abracadabra";
  const std::string Abra3 = Abra + " " + Abra + " " + Abra;
  struct Case {
    std::string Input;
    int Order;
    uint32_t Memory;
    bool EndMark;
    const char* Stream;
  } const Cases[] = {
      {Abra, 6, 16 * MB, false, "0061037c3b105fee0860ee00"},
      {Abra, 2, 16 * MB, false, "0061037c3b105fee0860ee00"},
      {Abra, 64, 2048, false, "0061037c3b105fee0860ee00"},
      {"", 6, 16 * MB, false, "0000000000"},
      {"a", 6, 16 * MB, false, "00609f609f00"},
      {std::string(20, 'a'), 6, 16 * MB, false, "0060fd2c0540"},
      {Abra3, 2, 16 * MB, false, "0061037c3b105fee0e17133207f7d400"},
      {Abra3, 3, 16 * MB, false, "0061037c3b105fee1033f6f3a80778"},
      {Abra3, 4, 16 * MB, false, "0061037c3b105fee1033f6f39e275c"},
      {Abra3, 6, 16 * MB, false, "0061037c3b105fee1033f6d0cf0000"},
      {Abra3, 16, 16 * MB, false, "0061037c3b105fee1033f6d0cf0000"},
      {Abra, 6, 16 * MB, true, "0061037c3b105fee114eeb3400"},
      {"", 6, 16 * MB, true, "00ff00ff0000"},
  };
  for (const Case& C : Cases) {
    const Bytes Input = ppm_test::FromString(C.Input);
    const Encoded Out = EncodeWithOracleCoder(Input, C.Order, C.Memory, C.EndMark);
    EXPECT_EQ(Hex(Out.Stream), C.Stream) << '"' << C.Input << "\" order " << C.Order;
    EXPECT_EQ(DecodeWithOracleCoder(Out.Stream, Input.size(), C.Order, C.Memory), Input);
  }

  // The end mark decodes as a failure, after the symbols.
  PpmModel Model;
  ASSERT_TRUE(Model.ReserveMemory(16 * MB));
  Model.StartModel(6);
  const Bytes Marked = EncodeWithOracleCoder(ppm_test::FromString(Abra), 6, 16 * MB, true).Stream;
  OracleRangeDecoder Coder(Marked.data(), Marked.size());
  ASSERT_TRUE(Coder.Init());
  for (const char Expected : Abra)
    EXPECT_EQ(Model.DecodeSymbol(Coder), Expected);
  EXPECT_EQ(Model.DecodeSymbol(Coder), -1);
  EXPECT_FALSE(Model.HasContext());
  EXPECT_EQ(Model.DecodeSymbol(Coder), -1);
}

TEST(PpmModelTest, MatchesIndependentImplementationAcrossRestarts) {
  const Bytes Numbers = ppm_test::Numbers();
  struct Case {
    int Order;
    uint32_t Memory;
    uint32_t Restarts;
    size_t Length;
    uint32_t Crc;
  } const Cases[] = {
      {6, 16 * MB, 0, 4310, 0x48047554},
      {6, 2048, 380, 7035, 0x87513e4a},
      {64, 4096, 76, 5026, 0x8db1add9},
      {4, 65536, 2, 4567, 0x56717aac},
  };
  for (const Case& C : Cases) {
    const Encoded Out = EncodeWithOracleCoder(Numbers, C.Order, C.Memory);
    EXPECT_EQ(Out.Restarts, C.Restarts) << "order " << C.Order << " memory " << C.Memory;
    EXPECT_EQ(Out.Stream.size(), C.Length);
    EXPECT_EQ(CrcOf(Out.Stream), C.Crc);
    EXPECT_EQ(DecodeWithOracleCoder(Out.Stream, Numbers.size(), C.Order, C.Memory), Numbers);
  }
}

// Every order, with memory that never runs out and memory that makes the model restart often
// (including sizes that are not a multiple of the unit).
TEST(PpmModelTest, RoundTripsEveryOrderAndMemorySize) {
  const Bytes Inputs[] = {ppm_test::EnglishText(20000), ppm_test::BinaryRecords(15000),
                          ppm_test::RandomBytes(4000)};
  for (int Order = 2; Order <= PPM_MAX_ORDER; Order++)
    for (const uint32_t Memory : {2048u, 3000u, 10000u, 1 * MB}) {
      const Bytes& Input = Inputs[Order % 3];
      const Encoded Out = EncodeWithOracleCoder(Input, Order, Memory);
      ASSERT_EQ(DecodeWithOracleCoder(Out.Stream, Input.size(), Order, Memory), Input)
          << "order " << Order << " memory " << Memory;
      if (Memory <= 3000) EXPECT_GT(Out.Restarts, 0u);
    }
}

TEST(PpmModelTest, MemoryIsKeptForTheSameSizeAndRefusedOutOfRange) {
  PpmModel Model;
  EXPECT_FALSE(Model.HasMemory());
  EXPECT_FALSE(Model.ReserveMemory(PPM_MIN_MEMORY - 1));
  ASSERT_TRUE(Model.ReserveMemory(1 * MB));
  Model.StartModel(4);
  EXPECT_TRUE(Model.HasContext());
  EXPECT_TRUE(Model.ReserveMemory(1 * MB)); // same size: the model stays usable
  EXPECT_TRUE(Model.HasContext());
  ASSERT_TRUE(Model.ReserveMemory(2 * MB)); // another size drops the model
  EXPECT_FALSE(Model.HasContext());
  EXPECT_EQ(Model.MemorySize(), 2 * MB);
  Model.ReleaseMemory();
  EXPECT_FALSE(Model.HasMemory());
}

} // namespace
