// Each standard filter that has a VM program, run natively and interpreted on the same frame:
// the block and the output area below the global area, and the result fields, must agree.
// Input: the block (copied to address 0). Knobs: the filter, then the initial registers 0-6,
// each free as a record may set it (register 4 is the block length, and the global length
// field gets the same value). The interpreted run has the product's whole step budget, which
// the audio program needs on large blocks.
#include "base/byte_order.h"
#include "fuzz_support.h"
#include "pack/vm_programs.h"
#include "unpack/filter_vm.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr size_t REGISTER_KNOBS = 7 * 4;

struct Machine {
  FilterVm Vm;
  FilterProgram Program;
  explicit Machine(const ByteVector& Code) {
    Vm.AllocateVmMemory();
    Vm.MaxSteps = VM_PRODUCT_STEPS;
    Vm.ParseProgram(Code.data(), uint32_t(Code.size()), Program);
  }
  void Run(const ByteVector& Block, const uint32_t (&Regs)[7]) {
    std::memset(Vm.Memory, 0, VM_MEMORY_ALLOCATION);
    Vm.CopyIntoVmMemory(0, Block.data(), uint32_t(Block.size()));
    std::memcpy(Vm.Registers, Regs, sizeof Regs);
    Vm.Registers[7] = VM_MEMORY_SIZE;
    Vm.Flags = 0;
    uint8_t* Globals = Vm.Memory + VM_GLOBAL_ADDR;
    for (uint32_t I = 0; I < 7; I++)
      WriteLe32(Globals + VM_FIELD_INIT_REGS + 4 * I, Regs[I]);
    WriteLe32(Globals + VM_FIELD_FILTERED_SIZE, Regs[4]);
    WriteLe32(Globals + VM_FIELD_WRITTEN_LOW, Regs[6]);
    FuzzCheck(Vm.Execute(Program.SharedCommands, Program.CommandCount),
              "a standard filter ran out of steps");
  }
};

// The filters with a VM program: the bytecode the archiver sends (run natively) and the
// program as a custom filter (interpreted).
struct CodePair {
  StandardFilter Filter;
  ByteVector Sent;
  ByteVector Program;
};

const std::vector<CodePair>& Pairs() {
  static std::vector<CodePair> List;
  if (List.empty()) {
    for (const StandardFilterIdentity& Id : STANDARD_FILTER_IDENTITIES) {
      const VmAssembler Program = StandardFilterProgram(Id.Filter);
      if (Program.InstructionCount() != 0)
        List.push_back({Id.Filter, StandardFilterBytecode(Id.Filter), Program.Assemble()});
    }
  }
  return List;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  BeginFuzzInput();
  FuzzInput In;
  if (!SplitInput(Data, Size, 1 + REGISTER_KNOBS, 0, In)) return 0;
  const CodePair& Pair = Pairs()[In.Knobs[0] % Pairs().size()];
  // Fresh machines: a run may store into its prepared instructions.
  Machine Native(Pair.Sent), Interpreted(Pair.Program);
  FuzzCheck(Native.Program.Commands[0].OpCode == VM_STANDARD,
            "the sent bytecode is not recognised");
  FuzzCheck(Interpreted.Program.Commands[0].OpCode != VM_STANDARD,
            "the program is taken for the standard filter");
  uint32_t Regs[7];
  for (uint32_t I = 0; I < 7; I++)
    Regs[I] = ReadLe32(In.Knobs.data() + 1 + 4 * I);
  Native.Run(In.Data, Regs);
  Interpreted.Run(In.Data, Regs);
  const uint8_t* N = Native.Vm.Memory;
  const uint8_t* I = Interpreted.Vm.Memory;
  uint32_t At = 0;
  while (At < VM_GLOBAL_ADDR && N[At] == I[At])
    At++;
  const uint8_t* NativeFields = N + VM_GLOBAL_ADDR + VM_FIELD_FILTERED_SIZE;
  const uint8_t* InterpretedFields = I + VM_GLOBAL_ADDR + VM_FIELD_FILTERED_SIZE;
  const bool FieldsAgree = std::memcmp(NativeFields, InterpretedFields, 8) == 0;
  if (At < VM_GLOBAL_ADDR || !FieldsAgree) {
    std::fprintf(stderr, "fuzz: filter %u, registers", unsigned(Pair.Filter));
    for (const uint32_t R : Regs)
      std::fprintf(stderr, " %08x", R);
    std::fprintf(stderr,
                 ", block %zu bytes; size and position native %08x %08x, interpreted "
                 "%08x %08x",
                 In.Data.size(), ReadLe32(NativeFields), ReadLe32(NativeFields + 4),
                 ReadLe32(InterpretedFields), ReadLe32(InterpretedFields + 4));
    if (At < VM_GLOBAL_ADDR)
      std::fprintf(stderr, "; first difference at %05x: native %02x, interpreted %02x", At, N[At],
                   I[At]);
    std::fprintf(stderr, "\n");
  }
  FuzzCheck(At == VM_GLOBAL_ADDR, "the block areas differ");
  FuzzCheck(FieldsAgree, "the result fields differ");
  return 0;
}
