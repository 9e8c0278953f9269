// The seven standard filters run natively: known answers, both directions of the shared
// transforms, and hostile registers that must keep every access inside VM memory.
#include "base/byte_order.h"
#include "unpack/filter_vm.h"
#include "unpack/standard_filters.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <vector>

namespace {

std::vector<uint8_t> RandomBytes(size_t Size, uint32_t Seed) {
  std::mt19937 Random(Seed);
  std::vector<uint8_t> Data(Size);
  for (auto& B : Data)
    B = uint8_t(Random());
  return Data;
}

// Exactly the VM memory allocation, so that the sanitizers see any access past it.
struct VmMemory {
  std::unique_ptr<uint8_t[]> Bytes{new uint8_t[VM_MEMORY_ALLOCATION]()};
  uint32_t Regs[8] = {};

  uint8_t* Data() { return Bytes.get(); }
  // The frame of a run: block at 0, fields as a record leaves them.
  void Load(const std::vector<uint8_t>& Block) {
    std::copy(Block.begin(), Block.end(), Data());
    std::fill(Regs, Regs + 8, 0);
    Regs[3] = VM_GLOBAL_ADDR;
    Regs[4] = uint32_t(Block.size());
    Regs[7] = VM_MEMORY_SIZE;
    WriteLe32(Field(VM_FIELD_FILTERED_SIZE), uint32_t(Block.size()));
    WriteLe32(Field(VM_FIELD_FILTERED_POS), 0);
  }
  uint8_t* Field(uint32_t Offset) { return Data() + VM_GLOBAL_ADDR + Offset; }
  std::vector<uint8_t> Output() {
    const uint32_t Pos = ReadLe32(Field(VM_FIELD_FILTERED_POS));
    const uint32_t Size = ReadLe32(Field(VM_FIELD_FILTERED_SIZE));
    return std::vector<uint8_t>(Data() + Pos, Data() + Pos + Size);
  }
  std::vector<uint8_t> Run(StandardFilter Filter, const std::vector<uint8_t>& Block) {
    Load(Block);
    RunStandardFilter(Filter, Data(), Regs);
    return Output();
  }
};

TEST(StandardFilters, X86KnownAnswers) {
  VmMemory M;
  using Bytes = std::vector<uint8_t>;
  // At entry position 0 the stored address 0x10 after the E8 at offset 0 becomes 0x10 - 1.
  EXPECT_EQ(M.Run(FILTER_X86_CALL, Bytes{0xE8, 0x10, 0, 0, 0, 0x90}),
            (Bytes{0xE8, 0x0F, 0, 0, 0, 0x90}));
  // -16 + 1 < 0: left alone.
  EXPECT_EQ(M.Run(FILTER_X86_CALL, Bytes{0xE8, 0xF0, 0xFF, 0xFF, 0xFF, 0x90}),
            (Bytes{0xE8, 0xF0, 0xFF, 0xFF, 0xFF, 0x90}));
  // A negative address that the offset brings to 0 or more moves above the 16 MB range.
  M.Load(Bytes{0xE8, 0xF0, 0xFF, 0xFF, 0xFF, 0x90});
  M.Regs[6] = 0x20;
  RunStandardFilter(FILTER_X86_CALL, M.Data(), M.Regs);
  EXPECT_EQ(M.Output(), (Bytes{0xE8, 0xF0, 0xFF, 0xFF, 0x00, 0x90}));
  // E9 only for the jump variant.
  EXPECT_EQ(M.Run(FILTER_X86_CALL, Bytes{0xE9, 0x10, 0, 0, 0, 0x90}),
            (Bytes{0xE9, 0x10, 0, 0, 0, 0x90}));
  EXPECT_EQ(M.Run(FILTER_X86_CALL_JUMP, Bytes{0xE9, 0x10, 0, 0, 0, 0x90}),
            (Bytes{0xE9, 0x0F, 0, 0, 0, 0x90}));
  // Four bytes or fewer are left alone; five are enough for one call.
  EXPECT_EQ(M.Run(FILTER_X86_CALL, Bytes{0xE8, 0x10, 0, 0}), (Bytes{0xE8, 0x10, 0, 0}));
  EXPECT_EQ(M.Run(FILTER_X86_CALL, Bytes{0xE8, 0x10, 0, 0, 0}), (Bytes{0xE8, 0x0F, 0, 0, 0}));
}

TEST(StandardFilters, DeltaAndUpcaseKnownAnswers) {
  VmMemory M;
  using Bytes = std::vector<uint8_t>;
  M.Load(Bytes{0xFF, 0xFF, 0xFF});
  M.Regs[0] = 1;
  RunStandardFilter(FILTER_DELTA, M.Data(), M.Regs);
  EXPECT_EQ(M.Output(), (Bytes{0x01, 0x02, 0x03}));
  EXPECT_EQ(ReadLe32(M.Field(VM_FIELD_FILTERED_POS)), 3u);

  M.Load(Bytes{1, 10, 2, 20});
  M.Regs[0] = 2; // planes {1, 10} {2, 20} interleave to -1 -2 -11 -22
  RunStandardFilter(FILTER_DELTA, M.Data(), M.Regs);
  EXPECT_EQ(M.Output(), (Bytes{0xFF, 0xFE, 0xF5, 0xEA}));

  EXPECT_EQ(M.Run(FILTER_UPCASE, Bytes{0x62, 0x02, 0x61, 0x02, 0x02}), (Bytes{0x62, 0x41, 0x02}));
  EXPECT_EQ(ReadLe32(M.Field(VM_FIELD_FILTERED_SIZE)), 3u);
  EXPECT_EQ(ReadLe32(M.Field(VM_FIELD_FILTERED_POS)), 5u);
}

TEST(StandardFilters, IA64BranchTargets) {
  // Template 0x10 (mask 4): slot 2, whose opcode field at bit 87 + 37 is set to 5; its target
  // field at bit 87 + 13 loses the bundle number (FileOffset / 16).
  std::vector<uint8_t> Block(32, 0);
  Block[0] = 0x10;
  const auto SetField = [&](uint32_t Bit, uint32_t Width, uint32_t Value) {
    for (uint32_t I = 0; I < Width; I++) {
      const uint32_t B = Bit + I;
      Block[B / 8] = uint8_t((Block[B / 8] & ~(1 << (B % 8))) | (((Value >> I) & 1) << (B % 8)));
    }
  };
  const auto GetField = [](const std::vector<uint8_t>& D, uint32_t Bit, uint32_t Width) {
    uint32_t V = 0;
    for (uint32_t I = 0; I < Width; I++)
      V |= uint32_t((D[(Bit + I) / 8] >> ((Bit + I) % 8)) & 1) << I;
    return V;
  };
  SetField(87 + 37, 4, 5);
  SetField(87 + 13, 20, 0x12345);
  SetField(46 + 37, 4, 5); // slot 1 is not in the mask: untouched
  SetField(46 + 13, 20, 0x777);
  VmMemory M;
  M.Load(Block);
  M.Regs[6] = 0x300; // bundle number 0x30
  RunStandardFilter(FILTER_IA64, M.Data(), M.Regs);
  const std::vector<uint8_t> Out = M.Output();
  EXPECT_EQ(GetField(Out, 87 + 13, 20), 0x12345u - 0x30);
  EXPECT_EQ(GetField(Out, 87 + 37, 4), 5u);
  EXPECT_EQ(GetField(Out, 46 + 13, 20), 0x777u);
  // Blocks of 21 bytes or fewer are left alone.
  std::vector<uint8_t> Short(Block.begin(), Block.begin() + 21);
  EXPECT_EQ(M.Run(FILTER_IA64, Short), Short);
}

// The archiver runs the same transforms in the other direction: every filter comes back.
TEST(StandardFilters, EncodeThenDecodeGivesTheInput) {
  for (const uint32_t Size : {0u, 1u, 5u, 21u, 22u, 100u, 4096u, 0x1DFFFu}) {
    SCOPED_TRACE(Size);
    std::vector<uint8_t> Data = RandomBytes(Size, Size + 1);
    for (size_t I = 0; I + 5 < Data.size(); I += 7)
      Data[I] = 0xE8; // plenty of calls
    for (const uint32_t Offset : {0u, 0x1234u, 0x7FFFFF00u}) {
      std::vector<uint8_t> X = Data;
      TransformX86(X.data(), Size, Offset, true, FilterDirection::ENCODE);
      TransformX86(X.data(), Size, Offset, true, FilterDirection::DECODE);
      EXPECT_EQ(X, Data);
      std::vector<uint8_t> I64 = Data;
      TransformIa64(I64.data(), Size, Offset, FilterDirection::ENCODE);
      TransformIa64(I64.data(), Size, Offset, FilterDirection::DECODE);
      EXPECT_EQ(I64, Data);
    }
    std::vector<uint8_t> Planes(Size), Back(Size);
    for (const uint32_t Channels : {1u, 2u, 3u, 4u, 7u, 100000u}) {
      std::vector<uint8_t> In = Data;
      TransformDelta(Planes.data(), In.data(), Size, Channels, FilterDirection::ENCODE);
      TransformDelta(Planes.data(), Back.data(), Size, Channels, FilterDirection::DECODE);
      EXPECT_EQ(Back, Data);
      TransformAudio(Planes.data(), In.data(), Size, Channels, FilterDirection::ENCODE);
      TransformAudio(Planes.data(), Back.data(), Size, Channels, FilterDirection::DECODE);
      EXPECT_EQ(Back, Data);
    }
    for (const int32_t Stride : {3, 12, 300}) {
      std::vector<uint8_t> In = Data;
      TransformRgb(Planes.data(), In.data(), Size, Stride, 0, FilterDirection::ENCODE);
      std::fill(Back.begin(), Back.end(), 0);
      TransformRgb(Planes.data(), Back.data(), Size, Stride, 0, FilterDirection::DECODE);
      EXPECT_EQ(Back, Data);
    }
  }
}

TEST(StandardFilters, BlocksAtTheLimitsAreLeftAlone) {
  VmMemory M;
  const std::vector<uint8_t> Big = RandomBytes(X86_FILTER_BLOCK_LIMIT, 7);
  EXPECT_EQ(M.Run(FILTER_X86_CALL, Big), Big);
  EXPECT_EQ(M.Run(FILTER_IA64, Big), Big);
  const std::vector<uint8_t> Planar = RandomBytes(PLANAR_FILTER_BLOCK_LIMIT, 8);
  for (const StandardFilter F : {FILTER_DELTA, FILTER_AUDIO, FILTER_RGB}) {
    M.Load(Planar);
    M.Regs[0] = 4;
    RunStandardFilter(F, M.Data(), M.Regs);
    EXPECT_EQ(ReadLe32(M.Field(VM_FIELD_FILTERED_POS)), uint32_t(PLANAR_FILTER_BLOCK_LIMIT));
    EXPECT_EQ(ReadLe32(M.Field(VM_FIELD_FILTERED_SIZE)), uint32_t(PLANAR_FILTER_BLOCK_LIMIT));
  }
  EXPECT_EQ(M.Run(FILTER_UPCASE, Planar), Planar);
}

// Registers no archiver writes, with sizes around the limits: the sanitizers see every access,
// and every filter finishes quickly.
TEST(StandardFilters, HostileRegistersStayInsideVmMemory) {
  const uint32_t Hostile[] = {0,       1,          2,          3,          4,
                              0x1DFFF, 0x1E000,    0x3BFFF,    0x3C000,    0x3FFFF,
                              0x40000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFD, 0xFFFFFFFF};
  const uint32_t Sizes[] = {0,       1,       21,      22,         0x1DFFF,   0x1E000,
                            0x3BFFF, 0x3C000, 0x3FFFF, 0x80000000, 0xFFFFFFFF};
  VmMemory M;
  const std::vector<uint8_t> Noise = RandomBytes(VM_MEMORY_ALLOCATION, 99);
  for (uint32_t F = FILTER_X86_CALL; F <= FILTER_UPCASE; F++)
    for (const uint32_t Size : Sizes) {
      std::copy(Noise.begin(), Noise.end(), M.Data());
      for (const uint32_t R0 : Hostile)
        for (const uint32_t R1 : {0u, 2u, 0x1DFFFu, 0xFFFFFFFFu}) {
          M.Regs[0] = R0;
          M.Regs[1] = R1;
          M.Regs[4] = Size;
          M.Regs[6] = R0 * 7;
          RunStandardFilter(StandardFilter(F), M.Data(), M.Regs);
        }
    }
  SUCCEED();
}

TEST(StandardFilters, RecognitionNeedsLengthAndCrc) {
  std::vector<uint8_t> Code(53, 0);
  EXPECT_EQ(RecognizeStandardFilter(Code.data(), Code.size()), FILTER_NONE);
  for (const StandardFilterIdentity& Row : STANDARD_FILTER_IDENTITIES)
    EXPECT_EQ(StandardFilterIdentityOf(Row.Filter).Length, Row.Length);
}

} // namespace
