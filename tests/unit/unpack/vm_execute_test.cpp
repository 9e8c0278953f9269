// The filter virtual machine: bytecode preparation and the effect of every instruction.
#include "base/byte_order.h"
#include "pack/vm_programs.h"
#include "unpack/filter_vm.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <set>
#include <vector>

namespace {

// Pairs one VM with one prepared program. The order of calls is Prepare, then the starting
// registers and flags, then Run. R7 is left to the tests, which set it to VM_MEMORY_SIZE, the
// value of an empty stack. Tests that leave R0 alone rely on the registers of a new FilterVm being
// zero.
struct VmFixture {
  FilterVm Vm;
  FilterProgram Program;
  VmFixture() { Vm.AllocateVmMemory(); }

  // Takes raw bytecode, whose first byte must be the XOR of the bytes after it. Tests use this
  // overload directly to control each bit of the code or to pass a wrong checksum.
  void Prepare(const std::vector<uint8_t>& Code) {
    Vm.ParseProgram(Code.data(), uint32_t(Code.size()), Program);
  }
  void Prepare(const VmAssembler& A) {
    const std::vector<uint8_t> Code = A.Assemble();
    ASSERT_FALSE(Code.empty());
    Prepare(Code);
  }
  // Passes on the result of Execute: true when the program ended, also through a transfer outside
  // it, and false when the step budget ran out.
  bool Run() { return Vm.Execute(Program.SharedCommands, Program.CommandCount); }
};

constexpr uint32_t NO_FLAGS_CHANGE = 0x00ABCDE0; // a flags value no instruction computes

// One instruction "Op R0, R1" (or "Op R0" / no operands) on the given registers and flags.
struct InstructionCase {
  const char* Name;
  VmOpCode Op;
  bool ByteMode;
  // FlagsBefore often holds a flag that the instruction has to clear, so that a result of 0 shows
  // the flags were written and not merely left alone.
  uint32_t A, B, FlagsBefore;
  // ExpectB is compared for one-operand instructions as well, which shows that R1 stays untouched.
  uint32_t ExpectA, ExpectB, ExpectFlags;
};

// Flag rules the rows pin down: a zero result gives FLAG_Z alone for ADD, so 0xFFFFFFFF + 1 has no
// carry while 0xFFFFFFFF + 2 = 1 has one. Byte-mode arithmetic stores 8 bits but takes its flags
// from the 32-bit result: 0xFF + 1 stores 0x00, yet the sum 0x100 is neither zero nor negative, so
// the flags are 0. With carry in, ADC and SBB also report a carry when the result equals the old
// destination: 7 - 0xFFFFFFFF - 1 wraps round to 7 and sets FLAG_C.
const InstructionCase INSTRUCTION_CASES[] = {
    {"mov", VM_MOV, false, 1, 0x87654321, 0, 0x87654321, 0x87654321, 0},
    {"mov byte keeps upper bits", VM_MOV, true, 0x12345678, 0xAB, 0, 0x123456AB, 0xAB, 0},
    {"cmp equal", VM_CMP, false, 7, 7, 0, 7, 7, FLAG_Z},
    {"cmp below sets carry and sign", VM_CMP, false, 5, 10, 0, 5, 10, FLAG_C | FLAG_S},
    {"cmp above clears carry", VM_CMP, false, 10, 5, FLAG_C, 10, 5, 0},
    {"add", VM_ADD, false, 2, 3, FLAG_C, 5, 3, 0},
    {"add wraps to zero without carry", VM_ADD, false, 0xFFFFFFFF, 1, 0, 0, 1, FLAG_Z},
    {"add carry", VM_ADD, false, 0xFFFFFFFF, 2, 0, 1, 2, FLAG_C},
    {"add sign", VM_ADD, false, 0x7FFFFFFF, 1, 0, 0x80000000, 1, FLAG_S},
    {"add byte flags from the 32-bit sum", VM_ADD, true, 0x123456FF, 1, FLAG_Z, 0x12345600, 1, 0},
    {"sub below", VM_SUB, false, 5, 10, 0, 0xFFFFFFFB, 10, FLAG_C | FLAG_S},
    {"sub to zero", VM_SUB, false, 10, 10, FLAG_C, 0, 10, FLAG_Z},
    {"sub byte", VM_SUB, true, 0x12345605, 0x0A, 0, 0x123456FB, 0x0A, FLAG_C | FLAG_S},
    {"inc to zero sets only zero", VM_INC, false, 0xFFFFFFFF, 0, FLAG_C | FLAG_S, 0, 0, FLAG_Z},
    {"inc byte", VM_INC, true, 0x123456FF, 0, 0, 0x12345600, 0, 0},
    {"dec below zero", VM_DEC, false, 0, 0, 0, 0xFFFFFFFF, 0, FLAG_S},
    {"xor clears carry", VM_XOR, false, 0xF0F0, 0xFF00, FLAG_C, 0x0FF0, 0xFF00, 0},
    {"and to zero", VM_AND, false, 0xF0, 0x0F, FLAG_C, 0, 0x0F, FLAG_Z},
    {"or sign", VM_OR, false, 0x80000000, 1, 0, 0x80000001, 1, FLAG_S},
    {"test stores nothing", VM_TEST, false, 0xF0, 0x0F, 0, 0xF0, 0x0F, FLAG_Z},
    {"not keeps flags", VM_NOT, false, 0x0000FFFF, 0, NO_FLAGS_CHANGE, 0xFFFF0000, 0,
     NO_FLAGS_CHANGE},
    {"not byte", VM_NOT, true, 0x12345600, 0, NO_FLAGS_CHANGE, 0x123456FF, 0, NO_FLAGS_CHANGE},
    {"shl carry out of bit 31", VM_SHL, false, 0x80000001, 1, 0, 2, 1, FLAG_C},
    {"shl into the sign", VM_SHL, false, 1, 31, 0, 0x80000000, 31, FLAG_S},
    {"shl by 0 tests bit 0", VM_SHL, false, 1, 0, 0, 1, 0, FLAG_C},
    {"shl count modulo 32", VM_SHL, false, 1, 33, 0, 2, 33, 0},
    {"shl byte", VM_SHL, true, 0x12345681, 1, 0, 0x12345602, 1, 0},
    {"shr carry from bit 0", VM_SHR, false, 3, 1, 0, 1, 1, FLAG_C},
    {"shr to zero", VM_SHR, false, 1, 1, 0, 0, 1, FLAG_Z | FLAG_C},
    {"shr by 0 tests bit 31", VM_SHR, false, 0x80000000, 0, 0, 0x80000000, 0, FLAG_S | FLAG_C},
    {"sar keeps the sign", VM_SAR, false, 0x80000000, 4, 0, 0xF8000000, 4, FLAG_S},
    {"sar carry", VM_SAR, false, 0xFFFFFFFF, 1, 0, 0xFFFFFFFF, 1, FLAG_S | FLAG_C},
    {"neg", VM_NEG, false, 5, 0, 0, 0xFFFFFFFB, 0, FLAG_C | FLAG_S},
    {"neg of zero", VM_NEG, false, 0, 0, FLAG_C, 0, 0, FLAG_Z},
    {"neg of 1 in byte mode", VM_NEG, true, 0x12345601, 0, 0, 0x123456FF, 0, FLAG_C | FLAG_S},
    {"movzx", VM_MOVZX, false, 0xFFFFFFFF, 0x1280, NO_FLAGS_CHANGE, 0x80, 0x1280, NO_FLAGS_CHANGE},
    {"movsx", VM_MOVSX, false, 0, 0x1280, NO_FLAGS_CHANGE, 0xFFFFFF80, 0x1280, NO_FLAGS_CHANGE},
    {"xchg", VM_XCHG, false, 1, 2, NO_FLAGS_CHANGE, 2, 1, NO_FLAGS_CHANGE},
    {"xchg byte", VM_XCHG, true, 0x11111122, 0x33333344, 0, 0x11111144, 0x33333322, 0},
    {"mul low 32 bits", VM_MUL, false, 0x10000, 0x10001, NO_FLAGS_CHANGE, 0x10000, 0x10001,
     NO_FLAGS_CHANGE},
    {"mul byte", VM_MUL, true, 0x12345610, 0x10, 0, 0x12345600, 0x10, 0},
    {"div", VM_DIV, false, 100, 7, NO_FLAGS_CHANGE, 14, 7, NO_FLAGS_CHANGE},
    {"div by zero leaves the destination", VM_DIV, false, 100, 0, NO_FLAGS_CHANGE, 100, 0,
     NO_FLAGS_CHANGE},
    {"adc with carry", VM_ADC, false, 5, 5, FLAG_C, 11, 5, 0},
    {"adc to zero", VM_ADC, false, 0xFFFFFFFF, 0, FLAG_C, 0, 0, FLAG_Z},
    {"adc equal with carry", VM_ADC, false, 0xFFFFFFFF, 0xFFFFFFFF, FLAG_C, 0xFFFFFFFF, 0xFFFFFFFF,
     FLAG_C | FLAG_S},
    {"adc without carry", VM_ADC, false, 0xFFFFFFFF, 2, 0, 1, 2, FLAG_C},
    {"sbb with carry", VM_SBB, false, 5, 5, FLAG_C, 0xFFFFFFFF, 5, FLAG_C | FLAG_S},
    {"sbb equal with carry", VM_SBB, false, 7, 0xFFFFFFFF, FLAG_C, 7, 0xFFFFFFFF, FLAG_C},
    {"sbb without carry", VM_SBB, false, 5, 1, 0, 4, 1, 0},
    {"sbb byte", VM_SBB, true, 0x12345600, 0, FLAG_C, 0x123456FF, 0, FLAG_C | FLAG_S},
    {"nop", VM_NOP, false, 1, 2, NO_FLAGS_CHANGE, 1, 2, NO_FLAGS_CHANGE},
};

TEST(VmInstructions, EffectOnOperandsAndFlags) {
  for (const InstructionCase& Case : INSTRUCTION_CASES) {
    SCOPED_TRACE(Case.Name);
    VmFixture F;
    VmAssembler A;
    // The operand count comes from the VM's own opcode table, so one loop serves all rows. A
    // default VmAsmOperand stands for an absent operand, as with NOP.
    const uint8_t Operands = VM_OPCODE_INFO[Case.Op].OperandCount;
    const VmAsmOperand First = Operands >= 1 ? Reg(0) : VmAsmOperand();
    const VmAsmOperand Second = Operands == 2 ? Reg(1) : VmAsmOperand();
    if (Case.ByteMode)
      A.EmitByte(Case.Op, First, Second);
    else
      A.Emit(Case.Op, First, Second);
    F.Prepare(A);
    // The instruction under test plus the RET that ends every prepared program.
    ASSERT_GE(F.Program.CommandCount, 2u);
    F.Vm.Registers[0] = Case.A;
    F.Vm.Registers[1] = Case.B;
    // RET treats R7 == VM_MEMORY_SIZE as an empty stack and ends the run. With another value it
    // could take a word from memory as a return index.
    F.Vm.Registers[7] = VM_MEMORY_SIZE;
    F.Vm.Flags = Case.FlagsBefore;
    EXPECT_TRUE(F.Run());
    EXPECT_EQ(F.Vm.Registers[0], Case.ExpectA);
    EXPECT_EQ(F.Vm.Registers[1], Case.ExpectB);
    // An exact comparison, not a test of single bits: rows with NO_FLAGS_CHANGE must get the whole
    // value back.
    EXPECT_EQ(F.Vm.Flags, Case.ExpectFlags);
  }
}

// Memory operands: byte and 32-bit little-endian accesses, displacements, absolute addresses,
// masking of addresses to the memory size, and immediate destinations.
TEST(VmInstructions, MemoryOperandsAndAddressMasking) {
  VmFixture F;
  VmAssembler A;
  A.Emit(VM_MOV, Mem(1), Imm(0x11223344));         // [R1]
  A.EmitByte(VM_MOV, Mem(1, 5), Imm(0xAA));        // [R1 + 5]
  A.Emit(VM_MOV, MemAt(0x100), Reg(2));            // [0x100]
  // The masked address is (0x40000 + 0x200 + 0) & 0x3FFFF = 0x200. The displacement alone already
  // exceeds the memory, so a missing mask would write far outside it.
  A.Emit(VM_MOV, Mem(3, 0x40000 + 0x200), Reg(2)); // wraps to [0x200 + R3]
  // Only the start address is masked, not each byte: a 32-bit store at 0x3FFFF puts one byte in
  // the last cell and three behind it. The allocation therefore has to be larger than
  // VM_MEMORY_SIZE.
  A.Emit(VM_MOV, Mem(4), Reg(2));                  // R4 = 0x3FFFF: the spare bytes
  // An unaligned read at 0x1001 sees the bytes 33 22 11 from the first store and the untouched
  // zero at 0x1004. R5 starts at 1, so the sum is 0x00112234.
  A.Emit(VM_ADD, Reg(5), Mem(1, 1));               // reads 0x00112233
  A.Emit(VM_MOV, Imm(7), Reg(2));                  // an immediate destination stores into
  F.Prepare(A);                                    // the instruction itself
  F.Vm.Registers[1] = 0x1000;
  F.Vm.Registers[2] = 0xCAFEBABE;
  F.Vm.Registers[3] = 0;
  F.Vm.Registers[4] = VM_MEMORY_MASK;
  F.Vm.Registers[5] = 1;
  F.Vm.Registers[7] = VM_MEMORY_SIZE;
  ASSERT_TRUE(F.Run());
  uint8_t* M = F.Vm.Memory;
  EXPECT_EQ(ReadLe32(M + 0x1000), 0x11223344u);
  EXPECT_EQ(M[0x1005], 0xAA);
  EXPECT_EQ(ReadLe32(M + 0x100), 0xCAFEBABEu);
  EXPECT_EQ(ReadLe32(M + 0x200), 0xCAFEBABEu);
  // The low byte of 0xCAFEBABE; little-endian order puts it at the lowest address.
  EXPECT_EQ(M[VM_MEMORY_MASK], 0xBE);
  EXPECT_EQ(F.Vm.Registers[5], 0x00112233u + 1);
  // The seventh command's immediate 7 has been overwritten by the run. Prepared commands are thus
  // mutable, and a second run of this program would start from the changed value.
  EXPECT_EQ(F.Program.Commands[6].Op1.Data, 0xCAFEBABEu);
}

TEST(VmInstructions, StackOperations) {
  VmFixture F;
  VmAssembler A;
  const VmLabel Sub = A.NewLabel(), After = A.NewLabel();
  A.Emit(VM_PUSH, Imm(0x1234));
  A.Emit(VM_POP, Reg(2));
  A.Emit(VM_PUSHA);
  // Clears R0 to R6 so that POPA has something to restore. R7 is left out because it is the stack
  // pointer POPA reads from.
  for (uint32_t R = 0; R < 7; R++)
    A.Emit(VM_MOV, Reg(R), Imm(0));
  A.Emit(VM_POPA);
  A.Emit(VM_PUSHF);
  A.Emit(VM_POPF);
  // Pushes the index of the next command, the JMP below, which is where RET resumes.
  A.Emit(VM_CALL, To(Sub));
  // Steps over the subroutine. Falling into it would double R6 a second time, giving 28 instead of
  // 14.
  A.Emit(VM_JMP, To(After));
  A.Bind(Sub);
  A.Emit(VM_MUL, Reg(6), Imm(2)); // keeps the flags
  A.Emit(VM_RET);
  A.Bind(After);
  F.Prepare(A);
  const uint32_t Start[8] = {1, 2, 3, 4, 5, 6, 7, VM_MEMORY_SIZE};
  std::copy(Start, Start + 8, F.Vm.Registers);
  F.Vm.Flags = FLAG_S | FLAG_C;
  ASSERT_TRUE(F.Run());
  EXPECT_EQ(F.Vm.Registers[0], 1u);
  // POP replaced the initial 3 before PUSHA, so this is the value that was saved and restored.
  EXPECT_EQ(F.Vm.Registers[2], 0x1234u);
  EXPECT_EQ(F.Vm.Registers[5], 6u);
  EXPECT_EQ(F.Vm.Registers[6], 14u); // the subroutine ran once
  EXPECT_EQ(F.Vm.Registers[7], VM_MEMORY_SIZE);
  EXPECT_EQ(F.Vm.Flags, FLAG_S | FLAG_C);
  // PUSHA stores R0 at the highest address and goes down, 4 bytes per register. The slot of R0 at
  // VM_MEMORY_SIZE - 4 is not checked because PUSHF and CALL have reused it since.
  EXPECT_EQ(ReadLe32(F.Vm.Memory + VM_MEMORY_SIZE - 8), 2u); // R1 pushed second
  // R7 is pushed eighth, at 8 * 4 = 32 bytes below the top, with the value it had before PUSHA
  // moved it.
  EXPECT_EQ(ReadLe32(F.Vm.Memory + VM_MEMORY_SIZE - 32), VM_MEMORY_SIZE);
}

// Jump fields are relative in short ranges and absolute from 256 on.
TEST(VmPreparation, JumpTargetEncoding) {
  const struct {
    uint32_t Field;
    uint32_t Target;
  } Cases[] = {{3, 13}, {9, 3}, {20, 22}, {140, uint32_t(10 - 124)}, {300, 44}, {0, 10}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Field);
    VmBitWriter W;
    // Holds the place of the checksum, which can be computed only after all the other bits are
    // written.
    W.WriteByte(0);
    W.WriteBits(0, 1);
    // Ten one-command NOPs put the jump at index 10, leaving room for a backward target.
    for (int I = 0; I < 10; I++)
      W.WriteBits(VM_NOP + 24, 6);
    W.WriteBits(VM_JMP + 24, 6);
    W.WriteBits(0, 2);
    W.WriteVarNumber(Case.Field);
    uint8_t Checksum = 0;
    for (size_t I = 1; I < W.Bytes.size(); I++)
      Checksum ^= W.Bytes[I];
    // Without a matching checksum the whole program would be replaced by a single RET and no jump
    // would be decoded.
    W.Bytes[0] = Checksum;
    VmFixture F;
    F.Prepare(W.Bytes);
    ASSERT_GE(F.Program.CommandCount, 12u);
    EXPECT_EQ(F.Program.Commands[10].OpCode, VM_JMP);
    EXPECT_EQ(F.Program.Commands[10].Op1.Data, Case.Target);
  }
}

// Each program leaves 1 in R0 if the jump falls through and 2 if it is taken. The rows include
// flags that a condition must ignore, such as FLAG_S for JA.
TEST(VmExecution, ConditionalJumps) {
  const struct {
    VmOpCode Op;
    uint32_t Flags;
    bool Taken;
  } Cases[] = {
      {VM_JZ, FLAG_Z, true},   {VM_JZ, 0, false},       {VM_JNZ, 0, true},
      {VM_JNZ, FLAG_Z, false}, {VM_JS, FLAG_S, true},   {VM_JS, FLAG_C, false},
      {VM_JNS, 0, true},       {VM_JNS, FLAG_S, false}, {VM_JB, FLAG_C, true},
      {VM_JB, FLAG_Z, false},  {VM_JBE, FLAG_Z, true},  {VM_JBE, FLAG_C, true},
      {VM_JBE, FLAG_S, false}, {VM_JA, FLAG_S, true},   {VM_JA, FLAG_C, false},
      {VM_JA, FLAG_Z, false},  {VM_JAE, FLAG_Z, true},  {VM_JAE, FLAG_C, false},
      {VM_JMP, 0, true},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(testing::Message() << int(Case.Op) << " flags " << Case.Flags);
    VmAssembler A;
    const VmLabel Target = A.NewLabel();
    A.Emit(Case.Op, To(Target));
    A.Emit(VM_MOV, Reg(0), Imm(1));
    // Keeps the fall-through path from running on into the second MOV, which would make both
    // outcomes look the same.
    A.Emit(VM_JMP, ToExit());
    A.Bind(Target);
    A.Emit(VM_MOV, Reg(0), Imm(2));
    VmFixture F;
    F.Prepare(A);
    F.Vm.Registers[7] = VM_MEMORY_SIZE;
    F.Vm.Flags = Case.Flags;
    ASSERT_TRUE(F.Run());
    EXPECT_EQ(F.Vm.Registers[0], Case.Taken ? 2u : 1u);
  }
}

TEST(VmExecution, TransfersOutsideTheProgramEndIt) {
  VmFixture F;
  VmAssembler A;
  // With a register operand the target is known only at run time, so Execute itself has to check
  // the range. Index 1000 lies beyond this program and counts as a normal end.
  A.Emit(VM_JMP, Reg(1));
  A.Emit(VM_MOV, Reg(0), Imm(1));
  F.Prepare(A);
  F.Vm.Registers[1] = 1000;
  F.Vm.Registers[7] = VM_MEMORY_SIZE;
  EXPECT_TRUE(F.Run());
  EXPECT_EQ(F.Vm.Registers[0], 0u);

  // RET with nothing pushed ends the run; RET to a pushed index jumps there.
  VmAssembler B;
  // Index 3 is the last MOV, so RET skips the one at index 2.
  B.Emit(VM_PUSH, Imm(3));
  B.Emit(VM_RET);
  B.Emit(VM_MOV, Reg(0), Imm(1));
  B.Emit(VM_MOV, Reg(0), Imm(2));
  VmFixture G;
  G.Prepare(B);
  G.Vm.Registers[7] = VM_MEMORY_SIZE;
  EXPECT_TRUE(G.Run());
  EXPECT_EQ(G.Vm.Registers[0], 2u);
  // RET removed the pushed index again, so the RET at the end of the program finds an empty stack
  // and stops.
  EXPECT_EQ(G.Vm.Registers[7], VM_MEMORY_SIZE);
}

// Every step counts against the budget; only transfers check it. "INC; JMP" spends two steps
// per round, so the run fails in round VM_MAX_STEPS / 2.
TEST(VmExecution, StepBudgetEndsEndlessLoops) {
  VmFixture F;
  VmAssembler A;
  const VmLabel Loop = A.NewLabel();
  A.Bind(Loop);
  A.Emit(VM_INC, Reg(0));
  A.Emit(VM_JMP, To(Loop));
  F.Prepare(A);
  F.Vm.Registers[7] = VM_MEMORY_SIZE;
  EXPECT_FALSE(F.Run());
  // R0 starts at 0 and gains one per round, so it counts the rounds completed before the budget
  // ran out.
  EXPECT_EQ(F.Vm.Registers[0], uint32_t(VM_MAX_STEPS / 2));

  // The shortest endless loop: a single command that jumps to its own index.
  VmFixture G;
  VmAssembler Self;
  const VmLabel Here = Self.NewLabel();
  Self.Bind(Here);
  Self.Emit(VM_JMP, To(Here));
  G.Prepare(Self);
  EXPECT_FALSE(G.Run());
}

// "DEC; JNZ" spends two steps a round and checks the budget at every taken JNZ: a count of
// VM_MAX_STEPS / 2 finishes with 2 steps left, one more round does not.
TEST(VmExecution, LoopAtTheEdgeOfTheBudget) {
  VmAssembler A;
  const VmLabel Top = A.NewLabel();
  A.Bind(Top);
  A.Emit(VM_DEC, Reg(0));
  A.Emit(VM_JNZ, To(Top));
  VmFixture F;
  F.Prepare(A);
  F.Vm.Registers[0] = VM_MAX_STEPS / 2;
  F.Vm.Registers[7] = VM_MEMORY_SIZE;
  EXPECT_TRUE(F.Run());
  EXPECT_EQ(F.Vm.Registers[0], 0u);
  // The last JNZ falls through and is not checked. One round more means that the JNZ of round
  // VM_MAX_STEPS / 2 is still taken, with no steps left. R7 needs no new value, since the loop
  // leaves the stack alone.
  F.Vm.Registers[0] = VM_MAX_STEPS / 2 + 1;
  EXPECT_FALSE(F.Run());
}

TEST(VmPreparation, ChecksumAndStaticData) {
  VmFixture F;
  // One byte is a complete program without instructions: the XOR over zero bytes is 0, so the
  // checksum matches and just the closing RET remains.
  F.Prepare(std::vector<uint8_t>{0x00});
  EXPECT_EQ(F.Program.CommandCount, 1u);
  EXPECT_EQ(F.Program.Commands[0].OpCode, VM_RET);

  VmAssembler A;
  A.SetStaticData({1, 2, 3, 4, 5});
  A.Emit(VM_INC, Reg(0));
  std::vector<uint8_t> Code = A.Assemble();
  // Program is reused on purpose: each preparation has to replace the former commands and static
  // data, not add to them.
  F.Prepare(Code);
  ASSERT_EQ(F.Program.CommandCount, 2u);
  EXPECT_EQ(F.Program.Commands[0].OpCode, VM_INC);
  ASSERT_EQ(F.Program.StaticData.Size(), 5u);
  EXPECT_EQ(F.Program.StaticData[4], 5);

  Code[0] ^= 1; // a wrong checksum: the program only returns
  F.Prepare(Code);
  EXPECT_EQ(F.Program.CommandCount, 1u);
  EXPECT_EQ(F.Program.Commands[0].OpCode, VM_RET);
  // The five bytes from the preceding preparation must be gone too, even though this code was
  // rejected.
  EXPECT_EQ(F.Program.StaticData.Size(), 0u);
}

// Bytecode longer than the parser's buffer, and random bytes: preparation never reads outside
// its buffer (the sanitizers watch), always ends with RET, and the result runs safely.
TEST(VmPreparation, HostileBytecodeStaysInsideBuffers) {
  std::vector<uint8_t> Code(0xFFFF);
  // A fixed seed makes each round repeatable. The arithmetic is unsigned, so its overflow is well
  // defined.
  uint32_t Seed = 12345;
  for (int Round = 0; Round < 40; Round++) {
    // Round 0 uses the full 65535 bytes; later rounds use 1 to 400, so Code[0] exists for the
    // checksum.
    const size_t Length = Round == 0 ? Code.size() : 1 + (Seed >> 8) % 400;
    for (size_t I = 0; I < Length; I++) {
      Seed = Seed * 1103515245 + 12345;
      // Taken from bits 16 to 23, because the low bits of such a generator repeat after short
      // periods.
      Code[I] = uint8_t(Seed >> 16);
    }
    uint8_t Checksum = 0;
    for (size_t I = 1; I < Length; I++)
      Checksum ^= Code[I];
    // A valid checksum lets the random bytes reach the instruction decoder; otherwise nearly every
    // round would end at the checksum test.
    Code[0] = Checksum;
    VmFixture F;
    // Called directly because Length is usually smaller than the vector, whose full size Prepare
    // would pass.
    F.Vm.ParseProgram(Code.data(), uint32_t(Length), F.Program);
    ASSERT_GE(F.Program.CommandCount, 1u);
    EXPECT_EQ(F.Program.Commands[F.Program.CommandCount - 1].OpCode, VM_RET);
    // R7 gets an arbitrary value as well, so stack accesses start at unaligned and out-of-range
    // addresses. Either result of Run is accepted, since a random program may loop until the
    // budget ends.
    for (uint32_t I = 0; I < 8; I++)
      F.Vm.Registers[I] = Seed * (I + 1);
    (void)F.Run();
  }
}

// Guards the table against gaps: an opcode added below VM_BYTECODE_OPCODES fails here until it has
// a row above or a place in the list below. It checks that an entry exists, not which modes or
// flags it covers.
TEST(VmInstructions, TableCoversEveryCodedOpcode) {
  std::set<int> Seen;
  for (const InstructionCase& Case : INSTRUCTION_CASES)
    Seen.insert(Case.Op);
  // Jumps, CALL, RET and the stack instructions have tests of their own.
  for (const VmOpCode Op : {VM_JZ, VM_JNZ, VM_JMP, VM_JS, VM_JNS, VM_JB, VM_JBE, VM_JA, VM_JAE,
                            VM_PUSH, VM_POP, VM_CALL, VM_RET, VM_PUSHA, VM_POPA, VM_PUSHF, VM_POPF})
    Seen.insert(Op);
  for (uint32_t Op = 0; Op < VM_BYTECODE_OPCODES; Op++)
    EXPECT_TRUE(Seen.count(int(Op))) << "opcode " << Op;
}

} // namespace
