// The standard filters' bytecode as the archiver sends it: recognised by the decoder, and where
// it is also a VM program, the interpreter gives exactly what the native filter gives.
#include "base/byte_order.h"
#include "base/crc32.h"
#include "pack/vm_programs.h"
#include "unpack/filter_vm.h"
#include "unpack/standard_filters.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes RandomBytes(size_t Size, uint32_t Seed) {
  std::mt19937 R(Seed);
  Bytes D(Size);
  for (auto& B : D)
    B = uint8_t(R());
  return D;
}

// Real machine code: this test program itself.
Bytes OwnExecutable() {
  std::ifstream In("/proc/self/exe", std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

// The same program with one unreachable bit of its padding changed (and the checksum fixed),
// so that the decoder no longer recognises it and interprets it instead.
Bytes Unrecognised(Bytes Code) {
  if (Code.empty()) return Code;
  Code.back() ^= 1;
  Code[0] ^= 1;
  return Code;
}

bool ChecksumValid(const Bytes& Code) {
  uint8_t X = 0;
  for (size_t I = 1; I < Code.size(); I++)
    X ^= Code[I];
  return X == Code[0];
}

TEST(StandardFilterBytecode, RecognisedByLengthChecksumAndCrc) {
  for (const StandardFilterIdentity& Id : STANDARD_FILTER_IDENTITIES) {
    SCOPED_TRACE(Id.Filter);
    const Bytes Code = StandardFilterBytecode(Id.Filter);
    ASSERT_EQ(Code.size(), Id.Length);
    EXPECT_TRUE(ChecksumValid(Code));
    EXPECT_EQ(~Crc32(0xFFFFFFFF, Code.data(), Code.size()), Id.Crc);
    EXPECT_EQ(RecognizeStandardFilter(Code.data(), Code.size()), Id.Filter);
    FilterVm Vm;
    FilterProgram Program;
    Vm.ParseProgram(Code.data(), uint32_t(Code.size()), Program);
    ASSERT_EQ(Program.CommandCount, 2u);
    EXPECT_EQ(Program.Commands[0].OpCode, VM_STANDARD);
    EXPECT_EQ(Program.Commands[0].Op1.Data, uint32_t(Id.Filter));
    // With its checksum broken it is no standard filter and only returns.
    Bytes Broken = Code;
    Broken[0] ^= 0x80;
    Vm.ParseProgram(Broken.data(), uint32_t(Broken.size()), Program);
    EXPECT_EQ(Program.CommandCount, 1u);
  }
}

TEST(StandardFilterBytecode, ForgingReachesAnyCrc) {
  VmAssembler A;
  A.Emit(VM_RET);
  for (const uint32_t Crc : {0u, 0xFFFFFFFFu, 0x12345678u, 0x80000001u}) {
    Bytes Code = A.Assemble(20);
    ASSERT_TRUE(ForgeBytecodeIdentity(Code, A.ProgramBits(), Crc));
    EXPECT_EQ(~Crc32(0xFFFFFFFF, Code.data(), Code.size()), Crc);
    EXPECT_TRUE(ChecksumValid(Code));
  }
  Bytes TooShort = A.Assemble(4); // fewer than 32 free bits
  EXPECT_FALSE(ForgeBytecodeIdentity(TooShort, A.ProgramBits(), 0x12345678u));
}

// One run of a prepared program in the frame a filter record sets up.
struct Frame {
  FilterVm Vm;
  FilterProgram Program;
  Frame(const Bytes& Code) {
    Vm.AllocateVmMemory();
    Vm.ParseProgram(Code.data(), uint32_t(Code.size()), Program);
  }
  void Run(const Bytes& Memory, const uint32_t (&Regs)[7], uint32_t BlockLength) {
    std::memcpy(Vm.Memory, Memory.data(), VM_MEMORY_ALLOCATION);
    std::memcpy(Vm.Registers, Regs, sizeof(Regs));
    Vm.Registers[7] = VM_MEMORY_SIZE;
    Vm.Flags = 0;
    // The fixed global fields as a record's run sets them.
    uint8_t* Globals = Vm.Memory + VM_GLOBAL_ADDR;
    std::memset(Globals, 0, VM_FIXED_GLOBAL_SIZE);
    for (uint32_t I = 0; I < 7; I++)
      WriteLe32(Globals + VM_FIELD_INIT_REGS + 4 * I, Regs[I]);
    WriteLe32(Globals + VM_FIELD_FILTERED_SIZE, BlockLength);
    WriteLe32(Globals + VM_FIELD_WRITTEN_LOW, Regs[6]);
    ASSERT_TRUE(Vm.Execute(Program.SharedCommands, Program.CommandCount));
  }
};

constexpr int ROUNDS = 6;

// The registers a record sets: what the archiver writes in the first rounds, values no
// archiver writes in the last one.
void SetParameters(StandardFilter Filter, int Round, std::mt19937& R, uint32_t (&Regs)[7]) {
  switch (Filter) {
  case FILTER_RGB: {
    const uint32_t Strides[ROUNDS] = {3, 12, 1920, 3 * uint32_t(R() % 2000 + 1), 1, 0xFFFFFFFF};
    Regs[0] = Strides[Round] + 3;
    Regs[1] = Round == ROUNDS - 1 ? R() : R() % 3;
    break;
  }
  case FILTER_DELTA:
  case FILTER_AUDIO: {
    const uint32_t Channels[ROUNDS] = {1, 2, 4, uint32_t(R() % 32 + 1), 0, 0xFFFFFFFF};
    Regs[0] = Channels[Round];
    break;
  }
  default:
    Regs[6] = Round == ROUNDS - 1 ? uint32_t(R()) : uint32_t(R() % 0x1000000);
    break;
  }
}

TEST(StandardFilterBytecode, VmProgramsMatchTheNativeFilters) {
  const Bytes Exe = OwnExecutable();
  ASSERT_GT(Exe.size(), size_t(0x40000));
  std::mt19937 R(77);
  int Checked = 0;
  for (const StandardFilterIdentity& Id : STANDARD_FILTER_IDENTITIES) {
    const VmAssembler Program = StandardFilterProgram(Id.Filter);
    if (Program.InstructionCount() == 0) continue;
    SCOPED_TRACE(Id.Filter);
    // The sent bytecode where the program fits it, otherwise the program as a custom filter.
    const Bytes Code = StandardFilterBytecode(Id.Filter);
    Frame Native(Code), Interpreted(StandardFilterHasVmProgram(Id.Filter) ? Unrecognised(Code)
                                                                          : Program.Assemble());
    ASSERT_EQ(Native.Program.Commands[0].OpCode, VM_STANDARD);
    ASSERT_NE(Interpreted.Program.Commands[0].OpCode, VM_STANDARD);
    const uint32_t Sizes[] = {0,       1,       4,       5,         6,       9,
                              100,     4096,    65536,   0x1DFFF,   0x1E000, 0x3BFFF,
                              0x3C000, 0x3C001, 0x3FFFF, 0x80000000};
    for (const uint32_t Size : Sizes)
      for (int Round = 0; Round < ROUNDS; Round++) {
        SCOPED_TRACE(testing::Message() << "size " << Size << " round " << Round);
        // Random memory, a random or a real block, random entry positions.
        Bytes Memory = RandomBytes(VM_MEMORY_ALLOCATION, R());
        if (Round == 1) {
          const size_t From = R() % (Exe.size() - 0x40000);
          std::memcpy(Memory.data(), Exe.data() + From, 0x3C000);
        }
        uint32_t Regs[7] = {};
        Regs[3] = VM_GLOBAL_ADDR;
        // A record may set every register: in the last round all but the block length are
        // random, and the filter's parameters are set over them.
        if (Round == ROUNDS - 1)
          for (uint32_t& Value : Regs)
            Value = uint32_t(R());
        Regs[4] = Size;
        SetParameters(Id.Filter, Round, R, Regs);
        const uint32_t Length = Size & VM_MEMORY_MASK;
        Native.Run(Memory, Regs, Length);
        Interpreted.Run(Memory, Regs, Length);
        // The global area and the stack are the program's working memory; of them only the
        // result fields must agree.
        const uint8_t* N = Native.Vm.Memory;
        const uint8_t* I = Interpreted.Vm.Memory;
        ASSERT_EQ(std::memcmp(N, I, VM_GLOBAL_ADDR), 0);
        ASSERT_EQ(std::memcmp(N + VM_GLOBAL_ADDR + VM_FIELD_FILTERED_SIZE,
                              I + VM_GLOBAL_ADDR + VM_FIELD_FILTERED_SIZE, 8),
                  0);
        Checked++;
      }
  }
  EXPECT_GT(Checked, 0);
}

// Stack, calls, XCHG of two memory bytes and the value-keeping instructions of the custom
// byte-swap program, run through a real frame.
TEST(CustomPrograms, ByteSwapRunsEndToEnd) {
  Frame F(ByteSwap16Program().Assemble());
  for (const uint32_t Size : {0u, 1u, 2u, 7u, 1000u}) {
    Bytes Memory = RandomBytes(VM_MEMORY_ALLOCATION, Size);
    uint32_t Regs[7] = {};
    Regs[3] = VM_GLOBAL_ADDR;
    Regs[4] = Size;
    F.Run(Memory, Regs, Size);
    const uint8_t* Out = F.Vm.Memory;
    EXPECT_EQ(ReadLe32(Out + VM_GLOBAL_ADDR + VM_FIELD_FILTERED_SIZE), Size);
    for (uint32_t I = 0; I + 1 < Size; I += 2) {
      ASSERT_EQ(Out[I], Memory[I + 1]);
      ASSERT_EQ(Out[I + 1], Memory[I]);
    }
    if (Size % 2 == 1) EXPECT_EQ(Out[Size - 1], Memory[Size - 1]);
    EXPECT_EQ(F.Vm.Registers[7], VM_MEMORY_SIZE);
  }
}

} // namespace
