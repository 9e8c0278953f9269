#include "pack/vm_programs.h"

#include "base/crc32.h"

#include <initializer_list>

namespace {

uint32_t IdentityCrc(const std::vector<uint8_t>& Code) {
  return ~Crc32(0xFFFFFFFF, Code.data(), Code.size());
}

void FlipBit(std::vector<uint8_t>& Code, size_t Bit) {
  Code[Bit / 8] ^= uint8_t(0x80 >> (Bit % 8));
  if (Bit >= 8) Code[0] ^= uint8_t(0x80 >> (Bit % 8)); // the checksum byte follows every other byte
}

} // namespace

bool ForgeBytecodeIdentity(std::vector<uint8_t>& Code, size_t FreeBit, uint32_t Crc) {
  const size_t TotalBits = Code.size() * 8;
  if (FreeBit < 8 || FreeBit + 32 > TotalBits) return false;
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
      if (((Effect >> Row) & 1) == 0) continue;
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
    if (((Wanted >> Row) & 1) == 0) continue;
    if (Basis[Row] == 0) return false;
    Wanted ^= Basis[Row];
    Flips ^= Combination[Row];
  }
  for (size_t Bit = First; Bit < TotalBits; Bit++)
    if (((Flips >> (Bit - First)) & 1) != 0) FlipBit(Code, Bit);
  return IdentityCrc(Code) == Crc;
}

namespace {

// Registers as the frame leaves them for a standard filter's record: R0-R2 as the record
// sets them (0 unless set), R3 = VM_GLOBAL_ADDR, R4 = block length, R5 = ExecCount,
// R6 = entry position of the block, R7 = top of the stack.
constexpr uint32_t R0 = 0, R1 = 1, R2 = 2, R3 = 3, R4 = 4, R5 = 5, R6 = 6, R7 = 7;

// The start of every standard program: a record may set any of registers 0-6, but the native
// filters take only their parameters, the block length (R4) and the entry position (R6). So R3
// is put back to the global area, which the programs address through it, and the working
// registers that start at 0 (Zeroed) are cleared.
VmAssembler WithFrameRegisters(std::initializer_list<uint32_t> Zeroed) {
  VmAssembler A;
  A.Emit(VM_MOV, Reg(R3), Imm(VM_GLOBAL_ADDR));
  for (const uint32_t R : Zeroed)
    A.Emit(VM_XOR, Reg(R), Reg(R));
  return A;
}

// x86 CALL (and JMP) targets: the program of TransformX86 in the DECODE direction. Register 1
// is the scan position (from 0).
VmAssembler X86Program(bool WithJump) {
  VmAssembler A = WithFrameRegisters({R1});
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
  if (WithJump) A.EmitByte(VM_AND, Reg(R0), Imm(0xFE));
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

// Scratch words in the fixed global area, which the frame rewrites before every run: the
// copies of the initial registers (offsets below 16 code shortest; offset 4 keeps the record's
// R1) and the zeros from 0x30 on.
constexpr uint32_t SCRATCH_8 = 8, SCRATCH_12 = 12, SCRATCH_ZERO = 0x30;

// The RGB predictor of TransformRgb in the DECODE direction. R0 = stride + 3, R1 = the first
// red byte (read back from its copy in the global area), R2 = the input position (0).
VmAssembler RgbProgram() {
  VmAssembler A = WithFrameRegisters({R2});
  const VmAsmOperand Stride = Mem(R3, SCRATCH_12), Channel = Mem(R3, SCRATCH_ZERO);
  const VmAsmOperand DistAbove = Mem(R3), DistAboveLeft = Mem(R3, SCRATCH_8);
  const VmLabel StrideOk = A.NewLabel(), NoStride = A.NewLabel(), NextChannel = A.NewLabel(),
                Pixel = A.NewLabel(), Left = A.NewLabel(), NotPrev = A.NewLabel(),
                UseAboveLeft = A.NewLabel(), ChannelDone = A.NewLabel(), GreenLoop = A.NewLabel();
  const auto Absolute = [&A](VmAsmOperand Value, bool FlagsSet) {
    const VmLabel Done = A.NewLabel();
    if (!FlagsSet) A.Emit(VM_TEST, Value, Value);
    A.Emit(VM_JNS, To(Done));
    A.Emit(VM_NEG, Value);
    A.Bind(Done);
  };
  A.Emit(VM_MOV, Mem(R3, VM_FIELD_FILTERED_POS), Reg(R4));
  A.Emit(VM_CMP, Reg(R4), Imm(uint32_t(PLANAR_FILTER_BLOCK_LIMIT)));
  A.Emit(VM_JAE, ToExit());
  // A stride of 0, negative or not below the block predicts from the left only: a stride of
  // 0x3C000 never finds a row above.
  A.Emit(VM_SUB, Reg(R0), Imm(3));
  A.Emit(VM_JZ, To(NoStride));
  A.Emit(VM_CMP, Reg(R0), Reg(R4));
  A.Emit(VM_JB, To(StrideOk));
  A.Bind(NoStride);
  A.Emit(VM_MOV, Reg(R0), Reg(R3));
  A.Bind(StrideOk);
  A.Emit(VM_MOV, Stride, Reg(R0));

  // R6 = output address of the byte, R1 = Prev, R2 = input address.
  A.Bind(NextChannel);
  A.Emit(VM_MOV, Reg(R6), Reg(R4));
  A.Emit(VM_ADD, Reg(R6), Channel);
  A.Emit(VM_XOR, Reg(R1), Reg(R1));
  A.Bind(Pixel);
  A.Emit(VM_MOV, Reg(R7), Reg(R6));
  A.Emit(VM_SUB, Reg(R7), Reg(R4));
  A.Emit(VM_CMP, Reg(R7), Reg(R4));
  A.Emit(VM_JAE, To(ChannelDone));
  // R7 = (I - stride) - 3: the row above exists when it is not negative.
  A.Emit(VM_SUB, Reg(R7), Stride);
  A.Emit(VM_SUB, Reg(R7), Imm(3));
  A.Emit(VM_JS, To(Left));
  A.Emit(VM_ADD, Reg(R7), Reg(R4));
  A.Emit(VM_MOVZX, Reg(R5), Mem(R7, 3)); // above
  A.Emit(VM_MOVZX, Reg(R7), Mem(R7));    // above left
  // R0 = above - above left (distance of the guess to Prev), DistAbove = Prev - above left,
  // DistAboveLeft = their sum.
  A.Emit(VM_MOV, Reg(R0), Reg(R5));
  A.Emit(VM_SUB, Reg(R0), Reg(R7));
  A.Emit(VM_MOV, DistAbove, Reg(R1));
  A.Emit(VM_SUB, DistAbove, Reg(R7));
  A.Emit(VM_MOV, DistAboveLeft, Reg(R0));
  A.Emit(VM_ADD, DistAboveLeft, DistAbove);
  Absolute(DistAboveLeft, true);
  Absolute(Reg(R0), false);
  Absolute(DistAbove, false);
  A.Emit(VM_CMP, Reg(R0), DistAbove);
  A.Emit(VM_JA, To(NotPrev));
  A.Emit(VM_CMP, Reg(R0), DistAboveLeft);
  A.Emit(VM_JBE, To(Left));
  A.Bind(NotPrev);
  A.Emit(VM_CMP, DistAbove, DistAboveLeft);
  A.Emit(VM_JA, To(UseAboveLeft));
  A.Emit(VM_MOV, Reg(R1), Reg(R5));
  A.Emit(VM_JMP, To(Left));
  A.Bind(UseAboveLeft);
  A.Emit(VM_MOV, Reg(R1), Reg(R7));
  A.Bind(Left);
  A.EmitByte(VM_SUB, Reg(R1), Mem(R2));
  A.EmitByte(VM_MOV, Mem(R6), Reg(R1));
  A.Emit(VM_INC, Reg(R2));
  A.Emit(VM_ADD, Reg(R6), Imm(3));
  A.Emit(VM_JMP, To(Pixel));
  A.Bind(ChannelDone);
  A.Emit(VM_INC, Channel);
  A.Emit(VM_CMP, Channel, Imm(3));
  A.Emit(VM_JB, To(NextChannel));

  // Red and blue grow by green, pixel by pixel from the record's R1 on.
  A.Emit(VM_MOV, Reg(R6), Mem(R3, 4));
  A.Emit(VM_MOV, Reg(R7), Reg(R4));
  A.Emit(VM_SUB, Reg(R7), Imm(2));
  A.Emit(VM_JBE, ToExit());
  A.Bind(GreenLoop);
  A.Emit(VM_CMP, Reg(R6), Reg(R7));
  A.Emit(VM_JAE, ToExit());
  A.Emit(VM_MOV, Reg(R5), Reg(R6));
  A.Emit(VM_ADD, Reg(R5), Reg(R4));
  A.EmitByte(VM_MOV, Reg(R0), Mem(R5, 1));
  A.EmitByte(VM_ADD, Mem(R5), Reg(R0));
  A.EmitByte(VM_ADD, Mem(R5, 2), Reg(R0));
  A.Emit(VM_ADD, Reg(R6), Imm(3));
  A.Emit(VM_JMP, To(GreenLoop));
  return A;
}

// The audio predictor of TransformAudio in the DECODE direction. R0 = channels (no more than
// the block), R1 = input address, R2 = output address; the global area holds the channel, the
// output end and the step, and from 0x40 on the predictor state of the channel.
VmAssembler AudioProgram() {
  VmAssembler A = WithFrameRegisters({R1});
  constexpr uint32_t CHANNEL = 0, END = 8, STEP = 12, SIZE_COPY = VM_FIELD_INIT_REGS + 16;
  constexpr uint32_t PREV = 0x40, DELTA = 0x44, D1 = 0x48, D2 = 0x4C, D3 = 0x50, K1 = 0x54,
                     E0 = 0x60, STATE_END = 0x80;
  const VmAsmOperand Channel = Mem(R3, CHANNEL), Step = Mem(R3, STEP);
  const VmLabel ChannelsOk = A.NewLabel(), NextChannel = A.NewLabel(), Pixel = A.NewLabel(),
                ChannelDone = A.NewLabel(), Errors = A.NewLabel(), Minimum = A.NewLabel(),
                NotSmaller = A.NewLabel(), Stepped = A.NewLabel(), Increase = A.NewLabel();
  const auto AddAbsolute = [&A](VmAsmOperand Sum, VmAsmOperand Value) {
    const VmLabel Positive = A.NewLabel();
    A.Emit(VM_JNS, To(Positive));
    A.Emit(VM_NEG, Value);
    A.Bind(Positive);
    A.Emit(VM_ADD, Sum, Value);
  };
  A.Emit(VM_MOV, Mem(R3, VM_FIELD_FILTERED_POS), Reg(R4));
  A.Emit(VM_CMP, Reg(R4), Imm(uint32_t(PLANAR_FILTER_BLOCK_LIMIT)));
  A.Emit(VM_JAE, ToExit());
  A.Emit(VM_CMP, Reg(R0), Reg(R4));
  A.Emit(VM_JBE, To(ChannelsOk));
  A.Emit(VM_MOV, Reg(R0), Reg(R4));
  A.Bind(ChannelsOk);
  A.Emit(VM_MOV, Reg(R5), Reg(R4));
  A.Emit(VM_ADD, Reg(R5), Reg(R4));
  A.Emit(VM_MOV, Mem(R3, END), Reg(R5));
  A.Emit(VM_MOV, Channel, Imm(0));

  A.Bind(NextChannel);
  A.Emit(VM_CMP, Channel, Reg(R0));
  A.Emit(VM_JAE, ToExit());
  A.Emit(VM_MOV, Reg(R2), Mem(R3, SIZE_COPY));
  A.Emit(VM_ADD, Reg(R2), Channel);
  A.Emit(VM_MOV, Step, Imm(0));
  // Unrolled, so that a channel of one sample costs few steps: the program does not fit the
  // standard length anyway.
  for (uint32_t At = PREV; At < STATE_END; At += 4)
    A.Emit(VM_MOV, Mem(R3, At), Imm(0));

  A.Bind(Pixel);
  A.Emit(VM_CMP, Reg(R2), Mem(R3, END));
  A.Emit(VM_JAE, To(ChannelDone));
  A.Emit(VM_MOV, Mem(R3, D3), Mem(R3, D2));
  A.Emit(VM_MOV, Reg(R4), Mem(R3, DELTA));
  A.Emit(VM_SUB, Reg(R4), Mem(R3, D1));
  A.Emit(VM_MOV, Mem(R3, D2), Reg(R4));
  A.Emit(VM_MOV, Mem(R3, D1), Mem(R3, DELTA));
  // R4 = (8 Prev + K1 D1 + K2 D2 + K3 D3) >> 3
  A.Emit(VM_MOV, Reg(R4), Mem(R3, PREV));
  A.Emit(VM_SHL, Reg(R4), Imm(3));
  for (uint32_t K = 0; K < 3; K++) {
    A.Emit(VM_MOV, Reg(R5), Mem(R3, K1 + 4 * K));
    A.Emit(VM_MUL, Reg(R5), Mem(R3, D1 + 4 * K));
    A.Emit(VM_ADD, Reg(R4), Reg(R5));
  }
  A.Emit(VM_SHR, Reg(R4), Imm(3));
  // The byte is the prediction minus the input; R6 = the input.
  A.Emit(VM_MOVZX, Reg(R6), Mem(R1));
  A.Emit(VM_SUB, Reg(R4), Reg(R6));
  A.Emit(VM_MOVZX, Reg(R4), Reg(R4));
  A.EmitByte(VM_MOV, Mem(R2), Reg(R4));
  A.Emit(VM_MOV, Reg(R5), Reg(R4));
  A.Emit(VM_SUB, Reg(R5), Mem(R3, PREV));
  A.Emit(VM_MOVSX, Reg(R5), Reg(R5));
  A.Emit(VM_MOV, Mem(R3, DELTA), Reg(R5));
  A.Emit(VM_MOV, Mem(R3, PREV), Reg(R4));
  // R6 = the input as a signed byte times 8; the error sums grow.
  A.Emit(VM_MOVSX, Reg(R6), Reg(R6));
  A.Emit(VM_SHL, Reg(R6), Imm(3));
  A.Emit(VM_MOV, Reg(R5), Reg(R6));
  A.Emit(VM_TEST, Reg(R5), Reg(R5));
  AddAbsolute(Mem(R3, E0), Reg(R5));
  A.Emit(VM_MOV, Reg(R7), Reg(R3));
  A.Emit(VM_ADD, Reg(R7), Imm(D1));
  A.Emit(VM_MOV, Reg(R4), Reg(R3));
  A.Emit(VM_ADD, Reg(R4), Imm(E0 + 4));
  A.Bind(Errors);
  A.Emit(VM_MOV, Reg(R5), Reg(R6));
  A.Emit(VM_SUB, Reg(R5), Mem(R7));
  AddAbsolute(Mem(R4), Reg(R5));
  A.Emit(VM_MOV, Reg(R5), Reg(R6));
  A.Emit(VM_ADD, Reg(R5), Mem(R7));
  AddAbsolute(Mem(R4, 4), Reg(R5));
  A.Emit(VM_ADD, Reg(R7), Imm(4));
  A.Emit(VM_ADD, Reg(R4), Imm(8));
  A.Emit(VM_MOV, Reg(R5), Reg(R7));
  A.Emit(VM_SUB, Reg(R5), Reg(R3));
  A.Emit(VM_CMP, Reg(R5), Imm(K1));
  A.Emit(VM_JB, To(Errors));

  // Every 32 steps: the smallest sum (the first of equal ones) moves its weight; all clear.
  A.Emit(VM_TEST, Step, Imm(31));
  A.Emit(VM_JNZ, To(Stepped));
  A.Emit(VM_MOV, Reg(R5), Mem(R3, E0));
  A.Emit(VM_MOV, Mem(R3, E0), Imm(0));
  A.Emit(VM_MOV, Reg(R7), Reg(R3));
  A.Emit(VM_ADD, Reg(R7), Imm(E0));
  A.Emit(VM_MOV, Reg(R4), Reg(R7));
  A.Emit(VM_MOV, Reg(R6), Reg(R7));
  A.Emit(VM_ADD, Reg(R6), Imm(7 * 4));
  A.Bind(Minimum);
  A.Emit(VM_ADD, Reg(R4), Imm(4));
  A.Emit(VM_CMP, Reg(R4), Reg(R6));
  const VmLabel Found = A.NewLabel();
  A.Emit(VM_JAE, To(Found));
  A.Emit(VM_CMP, Mem(R4), Reg(R5));
  A.Emit(VM_JAE, To(NotSmaller));
  A.Emit(VM_MOV, Reg(R5), Mem(R4));
  A.Emit(VM_MOV, Reg(R7), Reg(R4));
  A.Bind(NotSmaller);
  A.Emit(VM_MOV, Mem(R4), Imm(0));
  A.Emit(VM_JMP, To(Minimum));
  A.Bind(Found);
  // R7 - E0 = 4 Best; the weight is K1 + 4 ((Best - 1) / 2).
  A.Emit(VM_SUB, Reg(R7), Reg(R3));
  A.Emit(VM_SUB, Reg(R7), Imm(E0));
  A.Emit(VM_JZ, To(Stepped));
  A.Emit(VM_MOV, Reg(R5), Reg(R7));
  A.Emit(VM_SUB, Reg(R5), Imm(4));
  A.Emit(VM_SHR, Reg(R5), Imm(3));
  A.Emit(VM_SHL, Reg(R5), Imm(2));
  A.Emit(VM_ADD, Reg(R5), Reg(R3));
  A.Emit(VM_MOV, Reg(R4), Mem(R5, K1));
  A.Emit(VM_TEST, Reg(R7), Imm(4));
  A.Emit(VM_JZ, To(Increase));
  A.Emit(VM_ADD, Reg(R4), Imm(16)); // decrease unless below -16
  A.Emit(VM_JS, To(Stepped));
  A.Emit(VM_DEC, Mem(R5, K1));
  A.Emit(VM_JMP, To(Stepped));
  A.Bind(Increase);
  A.Emit(VM_SUB, Reg(R4), Imm(16)); // increase while below 16
  A.Emit(VM_JNS, To(Stepped));
  A.Emit(VM_INC, Mem(R5, K1));
  A.Bind(Stepped);
  A.Emit(VM_INC, Step);
  A.Emit(VM_INC, Reg(R1));
  A.Emit(VM_ADD, Reg(R2), Reg(R0));
  A.Emit(VM_JMP, To(Pixel));

  A.Bind(ChannelDone);
  A.Emit(VM_INC, Channel);
  A.Emit(VM_JMP, To(NextChannel));
  return A;
}

// The byte delta of TransformDelta in the DECODE direction. R0 = channels (no more than the
// block), R1 = input address (0), R2 = Prev, R5 = channel, R6 = output address, R7 = its end.
VmAssembler DeltaProgram() {
  VmAssembler A = WithFrameRegisters({R1});
  const VmLabel ChannelsOk = A.NewLabel(), NextChannel = A.NewLabel(), Pixel = A.NewLabel(),
                ChannelDone = A.NewLabel();
  A.Emit(VM_MOV, Mem(R3, VM_FIELD_FILTERED_POS), Reg(R4));
  A.Emit(VM_CMP, Reg(R4), Imm(uint32_t(PLANAR_FILTER_BLOCK_LIMIT)));
  A.Emit(VM_JAE, ToExit());
  A.Emit(VM_CMP, Reg(R0), Reg(R4));
  A.Emit(VM_JBE, To(ChannelsOk));
  A.Emit(VM_MOV, Reg(R0), Reg(R4));
  A.Bind(ChannelsOk);
  A.Emit(VM_MOV, Reg(R7), Reg(R4));
  A.Emit(VM_ADD, Reg(R7), Reg(R4));
  A.Emit(VM_XOR, Reg(R5), Reg(R5));
  A.Bind(NextChannel);
  A.Emit(VM_CMP, Reg(R5), Reg(R0));
  A.Emit(VM_JAE, ToExit());
  A.Emit(VM_MOV, Reg(R6), Reg(R4));
  A.Emit(VM_ADD, Reg(R6), Reg(R5));
  A.Emit(VM_XOR, Reg(R2), Reg(R2));
  A.Bind(Pixel);
  A.Emit(VM_CMP, Reg(R6), Reg(R7));
  A.Emit(VM_JAE, To(ChannelDone));
  A.EmitByte(VM_SUB, Reg(R2), Mem(R1));
  A.EmitByte(VM_MOV, Mem(R6), Reg(R2));
  A.Emit(VM_INC, Reg(R1));
  A.Emit(VM_ADD, Reg(R6), Reg(R0));
  A.Emit(VM_JMP, To(Pixel));
  A.Bind(ChannelDone);
  A.Emit(VM_INC, Reg(R5));
  A.Emit(VM_JMP, To(NextChannel));
  return A;
}

// Upper-case restoration of DecodeUpcase. R1 = input address (0), R2 = output address.
VmAssembler UpcaseProgram() {
  VmAssembler A = WithFrameRegisters({R1});
  const VmLabel Negative = A.NewLabel(), Loop = A.NewLabel(), Store = A.NewLabel(),
                Done = A.NewLabel();
  A.Emit(VM_TEST, Reg(R4), Reg(R4));
  A.Emit(VM_JS, To(Negative));
  A.Emit(VM_CMP, Reg(R4), Imm(uint32_t(PLANAR_FILTER_BLOCK_LIMIT)));
  A.Emit(VM_JAE, ToExit());
  A.Emit(VM_MOV, Reg(R2), Reg(R4));
  A.Bind(Loop);
  A.Emit(VM_CMP, Reg(R1), Reg(R4));
  A.Emit(VM_JAE, To(Done));
  A.EmitByte(VM_MOV, Reg(R0), Mem(R1));
  A.Emit(VM_INC, Reg(R1));
  A.EmitByte(VM_CMP, Reg(R0), Imm(2));
  A.Emit(VM_JNZ, To(Store));
  A.EmitByte(VM_MOV, Reg(R0), Mem(R1));
  A.Emit(VM_INC, Reg(R1));
  A.EmitByte(VM_CMP, Reg(R0), Imm(2));
  A.Emit(VM_JZ, To(Store));
  A.EmitByte(VM_SUB, Reg(R0), Imm(32));
  A.Bind(Store);
  A.EmitByte(VM_MOV, Mem(R2), Reg(R0));
  A.Emit(VM_INC, Reg(R2));
  A.Emit(VM_JMP, To(Loop));
  A.Bind(Done);
  A.Emit(VM_SUB, Reg(R2), Reg(R4));
  A.Emit(VM_MOV, Mem(R3, VM_FIELD_FILTERED_SIZE), Reg(R2));
  A.Emit(VM_MOV, Mem(R3, VM_FIELD_FILTERED_POS), Reg(R4));
  A.Emit(VM_JMP, ToExit());
  // A negative size reads nothing: no output after the input.
  A.Bind(Negative);
  A.Emit(VM_MOV, Mem(R3, VM_FIELD_FILTERED_SIZE), Imm(0));
  A.Emit(VM_MOV, Mem(R3, VM_FIELD_FILTERED_POS), Reg(R4));
  return A;
}

} // namespace

VmAssembler ByteSwap16Program() {
  VmAssembler A;
  const VmLabel Loop = A.NewLabel(), Swap = A.NewLabel(), Done = A.NewLabel();
  A.Emit(VM_MOV, Reg(R5), Reg(R4));
  A.Emit(VM_DIV, Reg(R5), Imm(2)); // pairs
  A.Emit(VM_XOR, Reg(R1), Reg(R1));
  A.Emit(VM_PUSHF);
  A.Emit(VM_POPF);
  A.Emit(VM_NOP);
  A.Bind(Loop);
  A.Emit(VM_TEST, Reg(R5), Reg(R5));
  A.Emit(VM_JZ, To(Done));
  A.Emit(VM_PUSH, Reg(R5));
  A.Emit(VM_CALL, To(Swap));
  A.Emit(VM_POP, Reg(R5));
  A.Emit(VM_ADD, Reg(R1), Imm(2));
  A.Emit(VM_DEC, Reg(R5));
  A.Emit(VM_JMP, To(Loop));
  A.Bind(Swap);
  A.Emit(VM_PUSHA);
  A.Emit(VM_MOV, Reg(R2), Reg(R1));
  A.Emit(VM_INC, Reg(R2));
  A.EmitByte(VM_XCHG, Mem(R1), Mem(R2));
  A.Emit(VM_POPA);
  A.Emit(VM_RET);
  // The size field gets the block length through instructions that leave a value as it is:
  // two NOTs, a shift by 0, OR 0, and ADC and SBB of 0 with the carry clear.
  A.Bind(Done);
  A.Emit(VM_MOV, Reg(R6), Reg(R4));
  A.Emit(VM_NOT, Reg(R6));
  A.Emit(VM_NOT, Reg(R6));
  A.Emit(VM_SAR, Reg(R6), Imm(0));
  A.Emit(VM_OR, Reg(R6), Imm(0));
  A.Emit(VM_ADD, Reg(R0), Imm(0));
  A.Emit(VM_ADC, Reg(R6), Imm(0));
  A.Emit(VM_SBB, Reg(R6), Imm(0));
  A.Emit(VM_MOV, Mem(R3, VM_FIELD_FILTERED_SIZE), Reg(R6));
  return A;
}

VmAssembler StandardFilterProgram(StandardFilter Filter) {
  switch (Filter) {
  case FILTER_X86_CALL:
    return X86Program(false);
  case FILTER_X86_CALL_JUMP:
    return X86Program(true);
  case FILTER_RGB:
    return RgbProgram();
  case FILTER_AUDIO:
    return AudioProgram();
  case FILTER_DELTA:
    return DeltaProgram();
  case FILTER_UPCASE:
    return UpcaseProgram();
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
  if (!ForgeBytecodeIdentity(Code, Program.ProgramBits(), Identity.Crc)) return {};
  return Code;
}
