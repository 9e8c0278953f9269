#pragma once
// Filter programs on the archiver's side: a bit writer for the fields filter records and
// bytecode use, a small assembler for the filter virtual machine, and the bytecode of the
// standard filters (recognised by the decoder by length and CRC-32, and where the length
// allows also a working program of the same transform).
//
// The writer and the assembler are inline so that tests of the decoder can assemble programs
// without linking the archiver.

#include "unpack/filter_vm.h"
#include "unpack/standard_filters.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Writes fields most significant bit first, as BitReader reads them.
class VmBitWriter {
public:
  void WriteBits(uint32_t Value, uint32_t Count) {
    for (uint32_t I = Count; I-- > 0;) {
      if (BitCount % 8 == 0) Bytes.push_back(0);
      if (((Value >> I) & 1) != 0) Bytes.back() |= uint8_t(0x80 >> (BitCount % 8));
      BitCount++;
    }
  }
  void WriteByte(uint8_t Value) { WriteBits(Value, 8); }
  // The shortest form of the variable-length number field.
  void WriteVarNumber(uint32_t Value) {
    if (Value < 16) {
      WriteBits(Value, 6);
    } else if (Value < 256) {
      WriteBits(0x100 | Value, 10);
    } else if (Value >= 0xFFFFFF00u) {
      WriteBits(1, 2);
      WriteBits(0, 4);
      WriteBits(Value & 0xFF, 8);
    } else if (Value < 0x10000) {
      WriteBits(2, 2);
      WriteBits(Value, 16);
    } else {
      WriteBits(3, 2);
      WriteBits(Value >> 16, 16);
      WriteBits(Value & 0xFFFF, 16);
    }
  }
  // Bits needed by WriteVarNumber for Value.
  static uint32_t VarNumberBits(uint32_t Value) {
    if (Value < 16) return 6;
    if (Value < 256) return 10;
    if (Value >= 0xFFFFFF00u) return 14;
    return Value < 0x10000 ? 18 : 34;
  }

  std::vector<uint8_t> Bytes;
  size_t BitCount = 0;
};

struct VmLabel {
  uint32_t Id;
};

// An operand as the assembler takes it.
struct VmAsmOperand {
  enum class Kind : uint8_t { NONE, REG, IMM, MEM, MEM_BASE, MEM_ABS, LABEL, EXIT };
  Kind Form = Kind::NONE;
  uint32_t Reg = 0;
  uint32_t Value = 0;
};

inline VmAsmOperand Reg(uint32_t N) {
  return {VmAsmOperand::Kind::REG, N, 0};
}
inline VmAsmOperand Imm(uint32_t V) {
  return {VmAsmOperand::Kind::IMM, 0, V};
}
inline VmAsmOperand Mem(uint32_t R) {
  return {VmAsmOperand::Kind::MEM, R, 0};
}
inline VmAsmOperand Mem(uint32_t R, uint32_t Base) {
  return {VmAsmOperand::Kind::MEM_BASE, R, Base};
}
inline VmAsmOperand MemAt(uint32_t Address) {
  return {VmAsmOperand::Kind::MEM_ABS, 0, Address};
}
inline VmAsmOperand To(VmLabel L) {
  return {VmAsmOperand::Kind::LABEL, 0, L.Id};
}
// A jump past the end of the program, which ends the run with success wherever R7 stands.
inline VmAsmOperand ToExit() {
  return {VmAsmOperand::Kind::EXIT, 0, 0};
}

class VmAssembler {
public:
  VmLabel NewLabel() {
    LabelIndex.push_back(UNBOUND);
    return {uint32_t(LabelIndex.size() - 1)};
  }
  void Bind(VmLabel L) { LabelIndex[L.Id] = uint32_t(Code.size()); }

  void Emit(VmOpCode Op, VmAsmOperand A = {}, VmAsmOperand B = {}) {
    Code.push_back({Op, false, A, B});
  }
  // The byte-mode form of an opcode that has one.
  void EmitByte(VmOpCode Op, VmAsmOperand A, VmAsmOperand B = {}) {
    Code.push_back({Op, true, A, B});
  }
  void SetStaticData(std::vector<uint8_t> Data) { StaticData = std::move(Data); }

  [[nodiscard]] uint32_t InstructionCount() const { return uint32_t(Code.size()); }

  // The bytecode: the checksum byte, the static data, the instructions, zero bits up to a whole
  // byte. TotalBytes (when larger) pads with zero bytes, which parse as instructions after the
  // last one; jumps to ToExit() still reach past them. Returns an empty vector for a program
  // that cannot be coded (an unbound label, a byte mode the opcode lacks).
  [[nodiscard]] std::vector<uint8_t> Assemble(size_t TotalBytes = 0) const {
    VmBitWriter W;
    if (!Encode(W, TotalBytes)) return {};
    if (TotalBytes * 8 > W.BitCount) W.WriteBits(0, uint32_t(TotalBytes * 8 - W.BitCount) % 8);
    while (W.Bytes.size() < TotalBytes)
      W.WriteByte(0);
    uint8_t Checksum = 0;
    for (size_t I = 1; I < W.Bytes.size(); I++)
      Checksum ^= W.Bytes[I];
    W.Bytes[0] = Checksum;
    return W.Bytes;
  }

  // Bits of the coded program: checksum, static data and instructions (0 if it cannot be
  // coded).
  [[nodiscard]] size_t ProgramBits() const {
    VmBitWriter W;
    return Encode(W, 0) ? W.BitCount : 0;
  }

private:
  static constexpr uint32_t UNBOUND = 0xFFFFFFFF;

  struct Instruction {
    VmOpCode Op;
    bool ByteMode;
    VmAsmOperand A, B;
  };

  // The jump field for a target index, as short as the relative ranges allow.
  static uint32_t JumpField(uint32_t Target, uint32_t Index) {
    const int64_t D = int64_t(Target) - int64_t(Index);
    if (D >= 0 && D < 8) return uint32_t(D);
    if (D >= -8 && D < 0) return uint32_t(D + 16);
    if (D >= 8 && D < 128) return uint32_t(D + 8);
    if (D >= -128 && D < -8) return uint32_t(D + 264);
    return Target + 256;
  }

  uint32_t JumpFieldOf(const VmAsmOperand& Op, uint32_t Index, uint32_t ExitBound) const {
    if (Op.Form == VmAsmOperand::Kind::EXIT) return Index + 127 >= ExitBound ? 135 : 0xFFFF;
    return JumpField(LabelIndex[Op.Value], Index);
  }

  bool WriteOperand(VmBitWriter& W, const VmAsmOperand& Op, bool ByteMode, uint32_t Index,
                    uint32_t ExitBound) const {
    using K = VmAsmOperand::Kind;
    switch (Op.Form) {
    case K::REG:
      W.WriteBits(8 | (Op.Reg & 7), 4);
      return true;
    case K::IMM:
      W.WriteBits(0, 2);
      if (ByteMode)
        W.WriteBits(Op.Value & 0xFF, 8);
      else
        W.WriteVarNumber(Op.Value);
      return true;
    case K::MEM:
      W.WriteBits(0x10 | (Op.Reg & 7), 6); // 01 0 rrr
      return true;
    case K::MEM_BASE:
      W.WriteBits(0x30 | (Op.Reg & 7), 7); // 01 10 rrr
      W.WriteVarNumber(Op.Value);
      return true;
    case K::MEM_ABS:
      W.WriteBits(0x7, 4); // 01 11
      W.WriteVarNumber(Op.Value);
      return true;
    case K::LABEL:
    case K::EXIT:
      if (Op.Form == K::LABEL && LabelIndex[Op.Value] == UNBOUND) return false;
      W.WriteBits(0, 2);
      W.WriteVarNumber(JumpFieldOf(Op, Index, ExitBound));
      return true;
    case K::NONE:
      break;
    }
    return false;
  }

  bool Encode(VmBitWriter& W, size_t TotalBytes) const {
    W.WriteByte(0);
    W.WriteBits(StaticData.empty() ? 0 : 1, 1);
    if (!StaticData.empty()) {
      W.WriteVarNumber(uint32_t(StaticData.size() - 1));
      for (const uint8_t B : StaticData)
        W.WriteByte(B);
    }
    // Padding parses into at most one instruction per 4 bits, and the decoder appends a RET.
    size_t PaddingBits = 8;
    if (TotalBytes > 0) {
      VmBitWriter Trial;
      EncodeInstructions(Trial, uint32_t(Code.size() + 2));
      if (TotalBytes * 8 > W.BitCount + Trial.BitCount)
        PaddingBits = TotalBytes * 8 - W.BitCount - Trial.BitCount;
    }
    return EncodeInstructions(W, uint32_t(Code.size() + PaddingBits / 4 + 2));
  }

  bool EncodeInstructions(VmBitWriter& W, uint32_t ExitBound) const {
    for (uint32_t I = 0; I < Code.size(); I++) {
      const Instruction& Cmd = Code[I];
      if (Cmd.Op >= VM_BYTECODE_OPCODES) return false;
      const VmOpcodeInfo& Info = VM_OPCODE_INFO[Cmd.Op];
      if (Cmd.ByteMode && !Info.HasByteMode) return false;
      if (Cmd.Op < 8)
        W.WriteBits(Cmd.Op, 4);
      else
        W.WriteBits(Cmd.Op + 24u, 6);
      if (Info.HasByteMode) W.WriteBits(Cmd.ByteMode ? 1 : 0, 1);
      const VmAsmOperand* Ops[2] = {&Cmd.A, &Cmd.B};
      for (uint32_t N = 0; N < Info.OperandCount; N++)
        if (!WriteOperand(W, *Ops[N], Cmd.ByteMode, I, ExitBound)) return false;
    }
    return true;
  }

  std::vector<Instruction> Code;
  std::vector<uint32_t> LabelIndex;
  std::vector<uint8_t> StaticData;
};

// Sets the bits of Code from bit FreeBit on (counted from the start, most significant bit of
// each byte first; at least 32 of them) so that its first byte is the XOR of the others and its
// complemented CRC-32 is Crc. False when those bits cannot reach it.
[[nodiscard]] bool ForgeBytecodeIdentity(std::vector<uint8_t>& Code, size_t FreeBit, uint32_t Crc);

// The bytecode the archiver sends for a standard filter: the identity's length, a valid
// checksum byte and the identity's CRC-32. For the filters of StandardFilterHasVmProgram it is
// also a VM program of the same transform; the others return at once when interpreted.
[[nodiscard]] std::vector<uint8_t> StandardFilterBytecode(StandardFilter Filter);
// The program fits the identity's length with the 32 bits the CRC needs.
[[nodiscard]] bool StandardFilterHasVmProgram(StandardFilter Filter);

// The VM program of a standard filter's transform, whether or not it fits the identity's
// length (all but IA-64); empty for the others. Assembled
// without padding it is a custom filter that any decoder interprets.
[[nodiscard]] VmAssembler StandardFilterProgram(StandardFilter Filter);

// A custom filter: swaps the bytes of each 16-bit word of the block in place (a trailing odd
// byte stays). Written to reach the instructions the standard programs do not use.
[[nodiscard]] VmAssembler ByteSwap16Program();
