// The filter virtual machine on arbitrary bytecode: preparation (operands, jumps, static data)
// and the interpreter, in the frame a filter record sets up. Input: a 16-bit bytecode length,
// the bytecode, then the block (copied to address 0). Knobs: the seven initial registers, and a
// flag byte (bit 0: keep the checksum byte as given, else it is made valid; bit 1: run the
// prepared program twice, as a definition used again does).
#include "base/byte_order.h"
#include "base/crc32.h"
#include "fuzz_support.h"
#include "unpack/filter_vm.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t REGISTER_KNOBS = 7 * 4;

void RunFrame(FilterVm& Vm, FilterProgram& Program, const ByteVector& Block, const uint8_t* Regs) {
  std::memset(Vm.Memory, 0, VM_MEMORY_ALLOCATION);
  Vm.CopyIntoVmMemory(0, Block.data(), uint32_t(Block.size()));
  for (uint32_t I = 0; I < 7; I++)
    Vm.Registers[I] = ReadLe32(Regs + 4 * I);
  Vm.Registers[7] = VM_MEMORY_SIZE;
  Vm.Flags = 0;
  uint8_t* Globals = Vm.Memory + VM_GLOBAL_ADDR;
  for (uint32_t I = 0; I < 7; I++)
    WriteLe32(Globals + VM_FIELD_INIT_REGS + 4 * I, Vm.Registers[I]);
  WriteLe32(Globals + VM_FIELD_FILTERED_SIZE, Vm.Registers[4] & VM_MEMORY_MASK);
  WriteLe32(Globals + VM_FIELD_WRITTEN_LOW, Vm.Registers[6]);
  const uint32_t Static = uint32_t(Program.StaticData.Size());
  Vm.CopyIntoVmMemory(VM_GLOBAL_ADDR + VM_FIXED_GLOBAL_SIZE, Program.StaticData.Begin(),
                      Static < VM_GLOBAL_SIZE - VM_FIXED_GLOBAL_SIZE
                          ? Static
                          : VM_GLOBAL_SIZE - VM_FIXED_GLOBAL_SIZE);
  (void)Vm.Execute(Program.SharedCommands, Program.CommandCount);
  // Where the filter layer takes the result from; touching it shows any stray pointer.
  uint32_t Pos = ReadLe32(Globals + VM_FIELD_FILTERED_POS) & VM_MEMORY_MASK;
  uint32_t Size = ReadLe32(Globals + VM_FIELD_FILTERED_SIZE) & VM_MEMORY_MASK;
  if (Pos + Size >= VM_MEMORY_SIZE) Pos = Size = 0;
  (void)Crc32(0xFFFFFFFF, Vm.Memory + Pos, Size);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  BeginFuzzInput();
  FuzzInput In;
  if (!SplitInput(Data, Size, REGISTER_KNOBS + 1, 2, In)) return 0;
  const size_t CodeLength = std::min<size_t>(ReadLe16(In.Data.data()), In.Data.size() - 2);
  if (CodeLength == 0) return 0;
  ByteVector Code(In.Data.begin() + 2, In.Data.begin() + std::ptrdiff_t(2 + CodeLength));
  const ByteVector Block(In.Data.begin() + std::ptrdiff_t(2 + CodeLength), In.Data.end());
  const uint8_t Flags = In.Knobs[REGISTER_KNOBS];
  if ((Flags & 1) == 0) {
    uint8_t Checksum = 0;
    for (size_t I = 1; I < Code.size(); I++)
      Checksum ^= Code[I];
    Code[0] = Checksum;
  }

  FilterVm Vm;
  Vm.AllocateVmMemory();
  FilterProgram Program;
  Vm.ParseProgram(Code.data(), uint32_t(Code.size()), Program);
  RunFrame(Vm, Program, Block, In.Knobs.data());
  if ((Flags & 2) != 0) RunFrame(Vm, Program, Block, In.Knobs.data());
  return 0;
}
