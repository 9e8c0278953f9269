#include "unpack/filter_vm.h"

#include "base/byte_order.h"
#include "base/heap.h"
#include "base/report.h"
#include "unpack/standard_filters.h"

#include <cstring>

// Operand count, byte-mode bit, jump target: one row per coded opcode.
const std::array<VmOpcodeInfo, VM_BYTECODE_OPCODES> VM_OPCODE_INFO = {{
    {2, true, false},  // MOV
    {2, true, false},  // CMP
    {2, true, false},  // ADD
    {2, true, false},  // SUB
    {1, false, true},  // JZ
    {1, false, true},  // JNZ
    {1, true, false},  // INC
    {1, true, false},  // DEC
    {1, false, true},  // JMP
    {2, true, false},  // XOR
    {2, true, false},  // AND
    {2, true, false},  // OR
    {2, true, false},  // TEST
    {1, false, true},  // JS
    {1, false, true},  // JNS
    {1, false, true},  // JB
    {1, false, true},  // JBE
    {1, false, true},  // JA
    {1, false, true},  // JAE
    {1, false, false}, // PUSH
    {1, false, false}, // POP
    {1, false, true},  // CALL
    {0, false, false}, // RET
    {1, true, false},  // NOT
    {2, true, false},  // SHL
    {2, true, false},  // SHR
    {2, true, false},  // SAR
    {1, true, false},  // NEG
    {0, false, false}, // PUSHA
    {0, false, false}, // POPA
    {0, false, false}, // PUSHF
    {0, false, false}, // POPF
    {2, false, false}, // MOVZX
    {2, false, false}, // MOVSX
    {2, true, false},  // XCHG
    {2, true, false},  // MUL
    {2, true, false},  // DIV
    {2, true, false},  // ADC
    {2, true, false},  // SBB
    {0, false, false}, // NOP
}};

FilterVm::~FilterVm() {
  FreeMemory(Memory);
}

void FilterVm::AllocateVmMemory() {
  if (Memory != nullptr) return;
  Memory = static_cast<uint8_t*>(AllocateMemory(VM_MEMORY_ALLOCATION));
  if (Memory == nullptr) ReportMemoryError();
  // Programs may read memory before writing it; zeros make that deterministic.
  std::memset(Memory, 0, VM_MEMORY_ALLOCATION);
}

// Cuts the copy at the end of memory and ignores an address beyond it. Data may itself lie in VM
// memory, as when one filter feeds the next, hence memmove and the early return for identical
// places.
void FilterVm::CopyIntoVmMemory(uint32_t Address, const uint8_t* Data, uint32_t Size) {
  if (Address >= VM_MEMORY_SIZE || Data == Memory + Address) return;
  const uint32_t Room = VM_MEMORY_SIZE - Address;
  const uint32_t Count = Size < Room ? Size : Room;
  if (Count != 0) std::memmove(Memory + Address, Data, Count);
}

// Decodes one operand by its prefix: 1 is a register, 00 an immediate, 010 memory at a register,
// 0110 memory at a register plus base, and 0111 memory at a fixed address. Location is set only
// for the forms that name a register.
void FilterVm::DecodeOperand(VmOperand& Op, bool ByteMode) {
  const uint32_t V = Reader.PeekBits16();
  if ((V & 0x8000) != 0) {
    Op.Type = OP_REG;
    Op.Data = (V >> 12) & 7;
    Op.Location = &Registers[Op.Data];
    Reader.SkipBits(4);
  } else if ((V & 0xC000) == 0) {
    Op.Type = OP_INT;
    if (ByteMode) {
      Op.Data = (V >> 6) & 0xFF;
      Reader.SkipBits(10);
    } else {
      Reader.SkipBits(2);
      Op.Data = Reader.ReadVarNumber();
    }
  } else if ((V & 0x2000) == 0) {
    Op.Type = OP_REGMEM;
    Op.Data = (V >> 10) & 7;
    Op.Location = &Registers[Op.Data];
    Op.Base = 0;
    Reader.SkipBits(6);
  } else if ((V & 0x1000) == 0) {
    Op.Type = OP_REGMEM;
    Op.Data = (V >> 9) & 7;
    Op.Location = &Registers[Op.Data];
    Reader.SkipBits(7);
    Op.Base = Reader.ReadVarNumber();
  } else {
    Op.Type = OP_REGMEM;
    // Location stays null here, and ParseProgram later points it at Data. That zero then acts as
    // the register part, so the address is Base alone.
    Op.Data = 0;
    Reader.SkipBits(4);
    Op.Base = Reader.ReadVarNumber();
  }
}

namespace {

// Immediate jump fields are coded relative to the jumping instruction in a few short ranges,
// or as an absolute index plus 256.
uint32_t JumpTarget(uint32_t Field, uint32_t Index) {
  // Fields 0-7 mean +0 to +7, 8-15 mean -8 to -1, 16-135 mean +8 to +127 and 136-255 mean -128 to
  // -9. Field 10 at index 20 thus jumps to 14, and field 300 to index 44. A field that is negative
  // as a signed number is taken as a plain distance.
  int32_t Distance = int32_t(Field);
  if (Distance >= 256) return uint32_t(Distance - 256);
  if (Distance >= 136)
    Distance -= 264;
  else if (Distance >= 16)
    Distance -= 8;
  else if (Distance >= 8)
    Distance -= 16;
  return Index + uint32_t(Distance);
}

} // namespace

// Rebuilds Program from Code, whose first byte must equal the XOR of the others. On a mismatch or
// empty code no bytecode is decoded, and only the closing instruction is stored.
void FilterVm::ParseProgram(const uint8_t* Code, uint32_t Length, FilterProgram& Program) {
  Program.Commands.Clear();
  Program.StaticData.Clear();
  Reader.Load(Code, Length);
  // Nothing past the reader's buffer is known; parsing stops there.
  const int32_t End = Length < uint32_t(INPUT_BUFFER_SIZE) ? int32_t(Length) : INPUT_BUFFER_SIZE;

  uint8_t Checksum = 0;
  for (uint32_t I = 1; I < Length; I++)
    Checksum ^= Code[I];
  Reader.SkipBits(8);

  if (Length != 0 && Checksum == Code[0]) {
    const StandardFilter Standard = RecognizeStandardFilter(Code, Length);
    const bool HasStaticData = Reader.ReadBits(1) != 0;
    if (Standard != FILTER_NONE) {
      VmInstruction Native;
      Native.OpCode = VM_STANDARD;
      Native.Op1.Data = Standard;
      Program.Commands.Push(Native);
    } else {
      if (HasStaticData) {
        // The coded count is one less than the number of bytes, so this block is never empty
        // unless the code has already ended.
        const uint32_t Count = Reader.ReadVarNumber() + 1;
        for (uint32_t I = 0; I < Count && Reader.BytePos < End; I++)
          Program.StaticData.Push(uint8_t(Reader.ReadBits(8)));
      }
      while (Reader.BytePos < End) {
        VmInstruction Cmd;
        const uint32_t V = Reader.PeekBits16();
        if ((V & 0x8000) == 0) {
          // A leading 0 gives a four-bit opcode, 0 to 7. A leading 1 gives six bits, 32 to 63,
          // which less 24 become 8 to 39, so the table index always stays within its 40 rows.
          Cmd.OpCode = VmOpCode(V >> 12);
          Reader.SkipBits(4);
        } else {
          Cmd.OpCode = VmOpCode((V >> 10) - 24);
          Reader.SkipBits(6);
        }
        const VmOpcodeInfo& Info = VM_OPCODE_INFO[Cmd.OpCode];
        if (Info.HasByteMode) Cmd.ByteMode = Reader.ReadBits(1) != 0;
        if (Info.OperandCount >= 1) DecodeOperand(Cmd.Op1, Cmd.ByteMode);
        if (Info.OperandCount == 2) DecodeOperand(Cmd.Op2, Cmd.ByteMode);
        // Only immediate targets are coded relative; one from a register or memory is used as an
        // absolute index at run time. The instruction is not pushed yet, so the array's size is
        // its own index.
        if (Info.IsJump && Cmd.Op1.Type == OP_INT)
          Cmd.Op1.Data = JumpTarget(Cmd.Op1.Data, uint32_t(Program.Commands.Size()));
        Program.Commands.Push(Cmd);
      }
    }
  }
  // Guarantees at least one command, so RunVmProgram can patch the first one.
  Program.Commands.Push(VmInstruction());

  // The array is final now, so operands without a register can point at their own Data.
  for (size_t I = 0; I < Program.Commands.Size(); I++) {
    VmInstruction& Cmd = Program.Commands[I];
    for (VmOperand* Op : {&Cmd.Op1, &Cmd.Op2})
      if (Op->Location == nullptr) Op->Location = &Op->Data;
  }
  // Taken last because growing the array could move the commands and leave this pointer and the
  // operand links dangling.
  Program.SharedCommands = Program.Commands.Begin();
  Program.CommandCount = uint32_t(Program.Commands.Size());
}

namespace {

// Where an operand's value lives for one step: a memory byte (little-endian from there on)
// or a 32-bit cell (a register or the operand's own immediate).
struct VmRef {
  // Exactly one of the two pointers is set, and Get and Set choose by Mem.
  uint8_t* Mem;
  uint32_t* Cell;
};

inline VmRef Resolve(const VmOperand& Op, uint8_t* Memory) {
  // The sum wraps at 32 bits and is then masked, so any register value yields an address inside VM
  // memory.
  if (Op.Type == OP_REGMEM) return {Memory + ((*Op.Location + Op.Base) & VM_MEMORY_MASK), nullptr};
  return {nullptr, Op.Location};
}

inline uint32_t Get(VmRef Ref, bool ByteMode) {
  if (Ref.Mem != nullptr) return ByteMode ? Ref.Mem[0] : ReadLe32(Ref.Mem);
  return ByteMode ? (*Ref.Cell & 0xFF) : *Ref.Cell;
}

// A byte write to a cell keeps its upper 24 bits: 0xAB into 0x12345678 gives 0x123456AB.
inline void Set(VmRef Ref, bool ByteMode, uint32_t Value) {
  if (Ref.Mem != nullptr) {
    if (ByteMode)
      Ref.Mem[0] = uint8_t(Value);
    else
      WriteLe32(Ref.Mem, Value);
  } else {
    *Ref.Cell = ByteMode ? ((*Ref.Cell & ~0xFFu) | (Value & 0xFF)) : Value;
  }
}

inline uint32_t ZeroSign(uint32_t Result) {
  return Result == 0 ? FLAG_Z : (Result & FLAG_S);
}

} // namespace

bool FilterVm::Execute(VmInstruction* Commands, uint32_t Count) {
  uint8_t* const Mem = Memory;
  uint32_t* const R = Registers;
  const auto Stack = [Mem](uint32_t Address) { return Mem + (Address & VM_MEMORY_MASK); };
  int32_t Budget = MaxSteps;
  uint32_t Ip = 0;
  while (Ip < Count) {
    VmInstruction& Cmd = Commands[Ip];
    const bool Byte = Cmd.ByteMode;
    const VmRef A = Resolve(Cmd.Op1, Mem);
    const VmRef B = Resolve(Cmd.Op2, Mem);
    bool Taken = false;
    uint32_t Target = 0;
    const auto JumpIf = [&](bool Condition) {
      Taken = Condition;
      Target = Get(A, false);
    };
    switch (Cmd.OpCode) {
    case VM_MOV:
      Set(A, Byte, Get(B, Byte));
      break;
    case VM_CMP:
    case VM_SUB: {
      const uint32_t Va = Get(A, Byte);
      const uint32_t Res = Va - Get(B, Byte);
      Flags = ZeroSign(Res) | (Res != 0 && Res > Va ? FLAG_C : 0);
      if (Cmd.OpCode == VM_SUB) Set(A, Byte, Res);
      break;
    }
    case VM_ADD: {
      const uint32_t Va = Get(A, Byte);
      const uint32_t Res = Va + Get(B, Byte);
      Flags = ZeroSign(Res) | (Res != 0 && Res < Va ? FLAG_C : 0);
      Set(A, Byte, Res);
      break;
    }
    case VM_JZ:
      JumpIf((Flags & FLAG_Z) != 0);
      break;
    case VM_JNZ:
      JumpIf((Flags & FLAG_Z) == 0);
      break;
    case VM_INC:
    case VM_DEC: {
      const uint32_t Res = Get(A, Byte) + (Cmd.OpCode == VM_INC ? 1 : uint32_t(-1));
      Set(A, Byte, Res);
      Flags = ZeroSign(Res);
      break;
    }
    case VM_JMP:
      JumpIf(true);
      break;
    case VM_XOR:
    case VM_AND:
    case VM_OR:
    case VM_TEST: {
      const uint32_t Va = Get(A, Byte);
      const uint32_t Vb = Get(B, Byte);
      const uint32_t Res = Cmd.OpCode == VM_XOR ? Va ^ Vb : Cmd.OpCode == VM_OR ? Va | Vb : Va & Vb;
      Flags = ZeroSign(Res);
      if (Cmd.OpCode != VM_TEST) Set(A, Byte, Res);
      break;
    }
    case VM_JS:
      JumpIf((Flags & FLAG_S) != 0);
      break;
    case VM_JNS:
      JumpIf((Flags & FLAG_S) == 0);
      break;
    case VM_JB:
      JumpIf((Flags & FLAG_C) != 0);
      break;
    case VM_JBE:
      JumpIf((Flags & (FLAG_C | FLAG_Z)) != 0);
      break;
    case VM_JA:
      JumpIf((Flags & (FLAG_C | FLAG_Z)) == 0);
      break;
    case VM_JAE:
      JumpIf((Flags & FLAG_C) == 0);
      break;
    case VM_PUSH: {
      const uint32_t Va = Get(A, false);
      R[7] -= 4;
      WriteLe32(Stack(R[7]), Va);
      break;
    }
    case VM_POP:
      Set(A, false, ReadLe32(Stack(R[7])));
      R[7] += 4;
      break;
    case VM_CALL:
      JumpIf(true);
      R[7] -= 4;
      WriteLe32(Stack(R[7]), Ip + 1);
      break;
    case VM_RET:
      if (R[7] >= VM_MEMORY_SIZE) return true;
      Taken = true;
      Target = ReadLe32(Stack(R[7]));
      R[7] += 4;
      break;
    case VM_NOT:
      Set(A, Byte, ~Get(A, Byte));
      break;
    case VM_SHL:
    case VM_SHR:
    case VM_SAR: {
      const uint32_t Va = Get(A, Byte);
      const uint32_t Vb = Get(B, Byte);
      const uint32_t Count1 = Vb & 31, Count0 = (Vb - 1) & 31;
      uint32_t Res, Carry;
      if (Cmd.OpCode == VM_SHL) {
        Res = Va << Count1;
        Carry = (Va << Count0) & 0x80000000;
      } else {
        Res = Cmd.OpCode == VM_SHR ? Va >> Count1 : uint32_t(int32_t(Va) >> Count1);
        Carry = (Va >> Count0) & 1;
      }
      Set(A, Byte, Res);
      Flags = ZeroSign(Res) | (Carry != 0 ? FLAG_C : 0);
      break;
    }
    case VM_NEG: {
      const uint32_t Res = 0 - Get(A, Byte);
      Set(A, Byte, Res);
      Flags = Res == 0 ? FLAG_Z : (FLAG_C | (Res & FLAG_S));
      break;
    }
    case VM_PUSHA:
      for (uint32_t I = 0; I < 8; I++)
        WriteLe32(Stack(R[7] - 4 * (I + 1)), R[I]);
      R[7] -= 32;
      break;
    case VM_POPA: {
      const uint32_t From = R[7];
      for (uint32_t I = 0; I < 8; I++)
        R[7 - I] = ReadLe32(Stack(From + 4 * I));
      break;
    }
    case VM_PUSHF:
      R[7] -= 4;
      WriteLe32(Stack(R[7]), Flags);
      break;
    case VM_POPF:
      Flags = ReadLe32(Stack(R[7]));
      R[7] += 4;
      break;
    case VM_MOVZX:
      Set(A, false, Get(B, true));
      break;
    case VM_MOVSX:
      Set(A, false, uint32_t(int32_t(int8_t(uint8_t(Get(B, true))))));
      break;
    case VM_XCHG: {
      const uint32_t Va = Get(A, Byte);
      Set(A, Byte, Get(B, Byte));
      Set(B, Byte, Va);
      break;
    }
    case VM_MUL:
      Set(A, Byte, Get(A, Byte) * Get(B, Byte));
      break;
    case VM_DIV: {
      const uint32_t Divisor = Get(B, Byte);
      if (Divisor != 0) Set(A, Byte, Get(A, Byte) / Divisor);
      break;
    }
    case VM_ADC:
    case VM_SBB: {
      const uint32_t Carry = Flags & FLAG_C;
      const uint32_t Va = Get(A, Byte);
      const uint32_t Vb = Get(B, Byte);
      const uint32_t Res = Cmd.OpCode == VM_ADC ? Va + Vb + Carry : Va - Vb - Carry;
      const bool Wrapped = Cmd.OpCode == VM_ADC ? Res < Va : Res > Va;
      Flags = ZeroSign(Res) | (Res != 0 && (Wrapped || (Res == Va && Carry != 0)) ? FLAG_C : 0);
      Set(A, Byte, Res);
      break;
    }
    case VM_NOP:
      break;
    case VM_STANDARD:
      RunStandardFilter(StandardFilter(Cmd.Op1.Data), Mem, R);
      break;
    }
    if (!Taken) {
      Ip++;
      Budget--;
      continue;
    }
    // Only transfers of control check the budget; a target outside the program ends it.
    if (Target >= Count) return true;
    if (--Budget <= 0) return false;
    Ip = Target;
  }
  return true;
}
