#include "pack/vm_programs.h"

#include "base/crc32.h"

namespace {

uint32_t IdentityCrc(const std::vector<uint8_t>& Code) {
  return ~Crc32(0xFFFFFFFF, Code.data(), Code.size());
}

void FlipBit(std::vector<uint8_t>& Code, size_t Bit) {
  Code[Bit / 8] ^= uint8_t(0x80 >> (Bit % 8));
  if (Bit >= 8)
    Code[0] ^= uint8_t(0x80 >> (Bit % 8)); // the checksum byte follows every other byte
}

} // namespace

bool ForgeBytecodeIdentity(std::vector<uint8_t>& Code, size_t FreeBit, uint32_t Crc) {
  const size_t TotalBits = Code.size() * 8;
  if (FreeBit < 8 || FreeBit + 32 > TotalBits)
    return false;
  uint8_t Checksum = 0;
  for (size_t I = 1; I < Code.size(); I++)
    Checksum ^= Code[I];
  Code[0] = Checksum;

  // With the checksum byte kept in step, the CRC is an affine function of the free bits: find
  // which of them to flip by elimination over GF(2) on their effects.
  const size_t First = TotalBits - FreeBit > 64 ? TotalBits - 64 : FreeBit;
  const uint32_t Start = IdentityCrc(Code);
  uint32_t Basis[32] = {};
  uint64_t Combination[32] = {};
  for (size_t Bit = First; Bit < TotalBits; Bit++) {
    FlipBit(Code, Bit);
    uint32_t Effect = IdentityCrc(Code) ^ Start;
    FlipBit(Code, Bit);
    uint64_t Used = uint64_t(1) << (Bit - First);
    for (int Row = 31; Row >= 0 && Effect != 0; Row--) {
      if (((Effect >> Row) & 1) == 0)
        continue;
      if (Basis[Row] == 0) {
        Basis[Row] = Effect;
        Combination[Row] = Used;
        break;
      }
      Effect ^= Basis[Row];
      Used ^= Combination[Row];
    }
  }
  uint32_t Wanted = Crc ^ Start;
  uint64_t Flips = 0;
  for (int Row = 31; Row >= 0; Row--) {
    if (((Wanted >> Row) & 1) == 0)
      continue;
    if (Basis[Row] == 0)
      return false;
    Wanted ^= Basis[Row];
    Flips ^= Combination[Row];
  }
  for (size_t Bit = First; Bit < TotalBits; Bit++)
    if (((Flips >> (Bit - First)) & 1) != 0)
      FlipBit(Code, Bit);
  return IdentityCrc(Code) == Crc;
}

namespace {

// Registers as the frame leaves them for a standard filter's record: R0-R2 as the record
// sets them (0 unless set), R3 = VM_GLOBAL_ADDR, R4 = block length, R5 = ExecCount,
// R6 = entry position of the block, R7 = top of the stack.
constexpr uint32_t R0 = 0, R1 = 1, R2 = 2, R3 = 3, R4 = 4, R6 = 6;

// x86 CALL (and JMP) targets: the program of TransformX86 in the DECODE direction. Register 1
// is the scan position (0 from the frame).
VmAssembler X86Program(bool WithJump) {
  VmAssembler A;
  const VmLabel Loop = A.NewLabel(), Negative = A.NewLabel(), Next = A.NewLabel();
  // Blocks of 0x3C000 bytes or more, or of 4 or fewer (R4 becomes the scan end).
  A.Emit(VM_CMP, Reg(R4), Reg(R3));
  A.Emit(VM_JAE, ToExit());
  A.Emit(VM_SUB, Reg(R4), Imm(4));
  A.Emit(VM_JBE, ToExit());
  A.Bind(Loop);
  A.Emit(VM_CMP, Reg(R1), Reg(R4));
  A.Emit(VM_JAE, ToExit());
  A.EmitByte(VM_MOV, Reg(R0), Mem(R1));
  A.Emit(VM_INC, Reg(R1));
  if (WithJump)
    A.EmitByte(VM_AND, Reg(R0), Imm(0xFE));
  A.EmitByte(VM_CMP, Reg(R0), Imm(0xE8));
  A.Emit(VM_JNZ, To(Loop));
  // R0 = the stored address, R2 = its offset in the entry.
  A.Emit(VM_MOV, Reg(R0), Mem(R1));
  A.Emit(VM_MOV, Reg(R2), Reg(R1));
  A.Emit(VM_ADD, Reg(R2), Reg(R6));
  A.Emit(VM_TEST, Reg(R0), Reg(R0));
  A.Emit(VM_JS, To(Negative));
  // 0 <= A < 0x1000000: its top byte is 0; store A - offset.
  A.EmitByte(VM_CMP, Mem(R1, 3), Imm(0));
  A.Emit(VM_JNZ, To(Next));
  A.Emit(VM_SUB, Mem(R1), Reg(R2));
  A.Emit(VM_JMP, To(Next));
  // A < 0 and A + offset >= 0: store A + 0x1000000, one more in the top byte.
  A.Bind(Negative);
  A.Emit(VM_ADD, Reg(R0), Reg(R2));
  A.Emit(VM_JS, To(Next));
  A.EmitByte(VM_INC, Mem(R1, 3));
  A.Bind(Next);
  A.Emit(VM_ADD, Reg(R1), Imm(4));
  A.Emit(VM_JMP, To(Loop));
  return A;
}

} // namespace

VmAssembler StandardFilterProgram(StandardFilter Filter) {
  switch (Filter) {
  case FILTER_X86_CALL:
    return X86Program(false);
  case FILTER_X86_CALL_JUMP:
    return X86Program(true);
  default:
    return VmAssembler();
  }
}

bool StandardFilterHasVmProgram(StandardFilter Filter) {
  const VmAssembler Program = StandardFilterProgram(Filter);
  return Program.InstructionCount() != 0 &&
         Program.ProgramBits() + 32 <= StandardFilterIdentityOf(Filter).Length * 8;
}

std::vector<uint8_t> StandardFilterBytecode(StandardFilter Filter) {
  const StandardFilterIdentity& Identity = StandardFilterIdentityOf(Filter);
  VmAssembler Program;
  if (StandardFilterHasVmProgram(Filter)) {
    Program = StandardFilterProgram(Filter);
  } else {
    Program.Emit(VM_RET);
  }
  std::vector<uint8_t> Code = Program.Assemble(Identity.Length);
  if (!ForgeBytecodeIdentity(Code, Program.ProgramBits(), Identity.Crc))
    return {};
  return Code;
}
