#pragma once
// The filter virtual machine: a small 32-bit register machine that runs the programs filter
// records carry. A bytecode is prepared once into a list of instructions whose operands point
// straight at their registers or immediates, and that list is interpreted for every block the
// definition filters. Standard filters prepare to one native instruction.

#include "base/dyn_array.h"
#include "unpack/bit_input.h"

#include <array>
#include <cstdint>

// VM memory: the block from 0 up, the global area at VM_GLOBAL_ADDR, the stack below the top.
// The allocation has 4 spare bytes so that a 32-bit access at the last address stays inside.
inline constexpr uint32_t VM_MEMORY_SIZE = 0x40000;
inline constexpr uint32_t VM_MEMORY_MASK = VM_MEMORY_SIZE - 1;
inline constexpr uint32_t VM_MEMORY_ALLOCATION = VM_MEMORY_SIZE + 4;
inline constexpr uint32_t VM_GLOBAL_ADDR = 0x3C000;
inline constexpr uint32_t VM_FIXED_GLOBAL_SIZE = 0x40;
// Global data plus static data never cover more than this from VM_GLOBAL_ADDR.
inline constexpr uint32_t VM_GLOBAL_SIZE = 0x2000;
// Steps one program run may take before it counts as endless.
inline constexpr int32_t VM_PRODUCT_STEPS = 25000000;
#ifdef VEXLOR_FUZZING
// Fuzz builds: an endless loop in a fuzzed program costs a millisecond, not a second.
inline constexpr int32_t VM_MAX_STEPS = 250000;
#else
inline constexpr int32_t VM_MAX_STEPS = VM_PRODUCT_STEPS;
#endif

// The fixed global fields, as offsets from VM_GLOBAL_ADDR (32-bit little-endian each).
inline constexpr uint32_t VM_FIELD_INIT_REGS = 0x00;     // registers 0-6 before a run
inline constexpr uint32_t VM_FIELD_FILTERED_SIZE = 0x1C; // block length in, result size out
inline constexpr uint32_t VM_FIELD_FILTERED_POS = 0x20;  // 0 in, result position out
inline constexpr uint32_t VM_FIELD_WRITTEN_LOW = 0x24;   // entry position of the block
inline constexpr uint32_t VM_FIELD_WRITTEN_HIGH = 0x28;
inline constexpr uint32_t VM_FIELD_EXEC_COUNT = 0x2C;

enum VmOpCode : uint8_t {
  VM_MOV,
  VM_CMP,
  VM_ADD,
  VM_SUB,
  VM_JZ,
  VM_JNZ,
  VM_INC,
  VM_DEC,
  VM_JMP,
  VM_XOR,
  VM_AND,
  VM_OR,
  VM_TEST,
  VM_JS,
  VM_JNS,
  VM_JB,
  VM_JBE,
  VM_JA,
  VM_JAE,
  VM_PUSH,
  VM_POP,
  VM_CALL,
  VM_RET,
  VM_NOT,
  VM_SHL,
  VM_SHR,
  VM_SAR,
  VM_NEG,
  VM_PUSHA,
  VM_POPA,
  VM_PUSHF,
  VM_POPF,
  VM_MOVZX,
  VM_MOVSX,
  VM_XCHG,
  VM_MUL,
  VM_DIV,
  VM_ADC,
  VM_SBB,
  VM_NOP,
  VM_STANDARD, // a standard filter run natively; only preparation creates it
};
inline constexpr uint32_t VM_BYTECODE_OPCODES = VM_STANDARD; // 0-39 can be coded

// How an opcode is coded: its operand count, whether a byte-mode bit follows it, and whether
// an immediate operand is a jump target.
struct VmOpcodeInfo {
  uint8_t OperandCount;
  bool HasByteMode;
  bool IsJump;
};
extern const std::array<VmOpcodeInfo, VM_BYTECODE_OPCODES> VM_OPCODE_INFO;

enum VmOperandType : uint8_t { OP_REG = 0, OP_INT = 1, OP_REGMEM = 2, OP_NONE = 3 };

inline constexpr uint32_t FLAG_C = 1;
inline constexpr uint32_t FLAG_Z = 2;
inline constexpr uint32_t FLAG_S = 0x80000000;

struct VmOperand {
  VmOperandType Type = OP_NONE;
  uint32_t Data = 0; // register number, immediate value (a jump's instruction index), or 0
  uint32_t Base = 0; // displacement of OP_REGMEM
  // The register the operand names, or its own Data. Prepared programs therefore run only on
  // the FilterVm that prepared them, and only while their instruction array stays put.
  uint32_t* Location = nullptr;
};

struct VmInstruction {
  VmOpCode OpCode = VM_RET;
  bool ByteMode = false;
  VmOperand Op1;
  VmOperand Op2;
};

// A filter definition's program, or a pending filter's view of it.
struct FilterProgram {
  DynArray<VmInstruction> Commands; // a definition's prepared instructions, ending with RET
  // What a run executes: the definition's Commands. Immediate destinations are stored into
  // these instructions, so later runs of the definition see them.
  VmInstruction* SharedCommands = nullptr;
  uint32_t CommandCount = 0;
  DynArray<uint8_t> GlobalData; // copied to VM_GLOBAL_ADDR before a run
  DynArray<uint8_t> StaticData; // the bytecode's data section, copied after the global data
  uint32_t InitRegs[7] = {};
  const uint8_t* FilteredData = nullptr; // the last run's result inside VM memory
  uint32_t FilteredSize = 0;
};

class FilterVm {
public:
  FilterVm() = default;
  ~FilterVm();
  FilterVm(const FilterVm&) = delete;
  FilterVm& operator=(const FilterVm&) = delete;

  // Allocates the memory at the first call (not cleared again afterwards); an allocation
  // failure ends the run (out of memory).
  void AllocateVmMemory();
  [[nodiscard]] bool HasMemory() const { return Memory != nullptr; }

  // Prepares Length bytes of bytecode into Program.Commands (ending with RET), CommandCount and
  // StaticData. A wrong checksum byte gives RET alone; a standard filter gives STANDARD. Only
  // the first INPUT_BUFFER_SIZE bytes are parsed.
  void ParseProgram(const uint8_t* Code, uint32_t Length, FilterProgram& Program);

  // Runs prepared instructions in the frame the caller set up (registers, flags, memory).
  // Returns false when the step budget runs out, true when the program ends.
  [[nodiscard]] bool Execute(VmInstruction* Commands, uint32_t Count);

  // Copies min(Size, VM_MEMORY_SIZE - Address) bytes to Address; the areas may overlap.
  void CopyIntoVmMemory(uint32_t Address, const uint8_t* Data, uint32_t Size);

  uint8_t* Memory = nullptr; // VM_MEMORY_ALLOCATION bytes once allocated
  uint32_t Registers[8] = {};
  uint32_t Flags = 0;
  // The step budget of Execute (a fuzz target comparing whole runs may raise it).
  int32_t MaxSteps = VM_MAX_STEPS;

private:
  void DecodeOperand(VmOperand& Op, bool ByteMode);

  BitReader Reader;
};
