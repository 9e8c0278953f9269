/*
 * Turns filter records into pending filters and, at a flush, replaces their window blocks with the
 * output of VM programs. A record's bytes are gathered first, then parsed through a separate bit
 * reader; a new filter number compiles a definition, and each accepted record queues an entry that
 * borrows the definition's commands. FlushWindow walks the queue in announcement order,
 * alternating plain window areas with filtered blocks. Definitions must therefore outlive the
 * pending entries, and ClearFilters drops both together.
 */
#include "unpack/filter_set.h"

#include "base/byte_order.h"
#include "unpack/codec_tables.h"

#include <cstring>
#include <memory>

bool FilterSet::ReadFilterRecord(BitReader& In, FilterHost& Host, uint32_t WindowPos,
                                 uint32_t FlushedPos) {
  const uint8_t First = uint8_t(In.ReadBits(8));
  uint32_t Length = (First & FILTER_RECORD_SIZE_MASK) + 1u;
  if (Length == 7)
    Length = In.ReadBits(8) + 7;
  else if (Length == 8)
    Length = In.ReadBits(16);
  RecordBytes.Resize(Length);
  for (uint32_t I = 0; I < Length; I++) {
    // An eight-bit read can straddle two bytes, so the refill is tried while one valid byte is
    // still left. A failed refill is accepted for the record's last byte, which may end the input.
    if (In.BytePos >= Host.InputEnd() - 1 && !Host.RefillInput() && I + 1 < Length) return false;
    RecordBytes[I] = uint8_t(In.ReadBits(8));
  }
  return AddRecordFromBuffer(First, Length, WindowPos, FlushedPos);
}

bool FilterSet::AddRecordFromBuffer(uint8_t First, uint32_t Length, uint32_t WindowPos,
                                    uint32_t FlushedPos) {
  return AddFilter(First, RecordBytes.Begin(), Length, WindowPos, FlushedPos);
}

bool FilterSet::AddFilter(uint8_t First, const uint8_t* Bytes, uint32_t Length, uint32_t WindowPos,
                          uint32_t FlushedPos) {
  // RunVmProgram uses this memory without checking it; calls after the first return at once.
  Vm.AllocateVmMemory();
  BitReader& In = RecordReader;
  In.Load(Bytes, Length);

  uint32_t Number = LastFilterNum;
  if ((First & FILTER_RECORD_NUMBER) != 0) {
    // The coded number is one-based: 3 selects filter 2, while 0 clears the whole set and then
    // defines filter 0 anew.
    Number = In.ReadVarNumber();
    if (Number == 0)
      ClearFilters();
    else
      Number--;
  }
  // A number equal to the definition count creates the next definition; a larger one would leave a
  // gap in the two parallel arrays.
  if (Number > Definitions.Size() || Number > BlockLengths.Size()) return false;
  LastFilterNum = Number;
  // A new definition joins the set only once its whole record has been read, so a damaged
  // record leaves no definition without a program behind.
  const bool IsNew = Number == Definitions.Size();
  if (!IsNew) Definitions[Number]->ExecCount++;

  std::unique_ptr<FilterEntry> Filter(new FilterEntry);
  Filter->ExecCount = IsNew ? 0 : Definitions[Number]->ExecCount;
  uint32_t Start = In.ReadVarNumber();
  if ((First & FILTER_RECORD_START_258) != 0) Start += 258;
  // The start is relative to the write position and wraps: WindowPos 0x3FFFF0 with Start 0x20
  // gives 0x10.
  Filter->BlockStart = (Start + WindowPos) & WINDOW_MASK;
  if ((First & FILTER_RECORD_LENGTH) != 0)
    Filter->BlockLength = In.ReadVarNumber();
  else
    Filter->BlockLength = IsNew ? 0 : BlockLengths[Number];
  // FlushedPos - WindowPos is the room before the write position meets undelivered data. A block
  // starting at or past that point lies a lap ahead, on positions that still hold old bytes, so
  // the coming flush must not filter them. Equal positions mean nothing is undelivered and would
  // give a distance of 0, hence the separate test.
  Filter->SkipNextFlush =
      FlushedPos != WindowPos && ((FlushedPos - WindowPos) & WINDOW_MASK) <= Start;

  // These defaults come before the mask, so a record may override them. Register 6 is set again in
  // ExecuteFilter.
  uint32_t* const Regs = Filter->Program.InitRegs;
  Regs[3] = VM_GLOBAL_ADDR;
  Regs[4] = Filter->BlockLength;
  Regs[5] = Filter->ExecCount;
  if ((First & FILTER_RECORD_REGISTERS) != 0) {
    const uint32_t Mask = In.ReadBits(7);
    for (uint32_t I = 0; I < 7; I++)
      if ((Mask & (1u << I)) != 0) Regs[I] = In.ReadVarNumber();
  }

  uint32_t CodeSize = 0;
  if (IsNew) {
    CodeSize = In.ReadVarNumber();
    if (CodeSize == 0 || CodeSize >= FILTER_DATA_LIMIT) return false;
    CodeBytes.Resize(CodeSize);
    for (uint32_t I = 0; I < CodeSize; I++)
      CodeBytes[I] = uint8_t(In.ReadBits(8));
  }

  DynArray<uint8_t>& Globals = Filter->Program.GlobalData;
  uint32_t ExtraSize = 0;
  if ((First & FILTER_RECORD_GLOBALS) != 0) {
    ExtraSize = In.ReadVarNumber();
    if (ExtraSize >= FILTER_DATA_LIMIT) return false;
  }
  // The fixed part mirrors the registers, block length and use count for the program to read; the
  // record's extra bytes follow it.
  Globals.Resize(VM_FIXED_GLOBAL_SIZE + ExtraSize);
  std::memset(Globals.Begin(), 0, VM_FIXED_GLOBAL_SIZE);
  for (uint32_t I = 0; I < 7; I++)
    WriteLe32(Globals.Begin() + VM_FIELD_INIT_REGS + 4 * I, Regs[I]);
  WriteLe32(Globals.Begin() + VM_FIELD_FILTERED_SIZE, Filter->BlockLength);
  WriteLe32(Globals.Begin() + VM_FIELD_EXEC_COUNT, Filter->ExecCount);
  for (uint32_t I = 0; I < ExtraSize; I++)
    Globals[VM_FIXED_GLOBAL_SIZE + I] = uint8_t(In.ReadBits(8));

  if (IsNew) {
    std::unique_ptr<FilterEntry> Definition(new FilterEntry);
    Vm.ParseProgram(CodeBytes.Begin(), CodeSize, Definition->Program);
    Definitions.Push(Definition.release());
    // Keeps BlockLengths as long as Definitions; the zero is overwritten just below.
    BlockLengths.Push(0);
  }
  const FilterProgram& Program = Definitions[Number]->Program;
  BlockLengths[Number] = Filter->BlockLength;
  // The commands are shared, not copied, so disabling a runaway program affects every entry of
  // this definition.
  Filter->Program.SharedCommands = Program.SharedCommands;
  Filter->Program.CommandCount = Program.CommandCount;
  const size_t StaticSize = Program.StaticData.Size();
  if (StaticSize > 0 && StaticSize < VM_GLOBAL_SIZE)
    Filter->Program.StaticData.Append(Program.StaticData.Begin(), StaticSize);
  QueuePending(Filter.release());
  return true;
}

// Closes gaps in order, then puts the filter after the last occupied slot. Chained filters in
// FlushWindow must sit next to each other, so the order matters.
void FilterSet::QueuePending(FilterEntry* Filter) {
  size_t Occupied = 0;
  for (size_t I = 0; I < Pending.Size(); I++)
    if (Pending[I] != nullptr) Pending[Occupied++] = Pending[I];
  if (Occupied == Pending.Size()) {
    Pending.Push(Filter);
    return;
  }
  Pending[Occupied] = Filter;
  // Compaction leaves stale pointers behind: [null, null, A, B] becomes [A, B, A, B], then [A, B,
  // Filter, null]. Left in place, they would be run and deleted twice.
  for (size_t I = Occupied + 1; I < Pending.Size(); I++)
    Pending[I] = nullptr;
}

void FilterSet::ClearFilters() {
  for (size_t I = 0; I < Definitions.Size(); I++)
    delete Definitions[I];
  for (size_t I = 0; I < Pending.Size(); I++)
    delete Pending[I];
  Definitions.Clear();
  Pending.Clear();
  BlockLengths.Clear();
  LastFilterNum = 0;
}

bool FilterSet::HasPendingFilters() const {
  for (size_t I = 0; I < Pending.Size(); I++)
    if (Pending[I] != nullptr) return true;
  return false;
}

// Places global data and then static data at VM_GLOBAL_ADDR, cut to VM_GLOBAL_SIZE together, and
// runs the program on the block already at address 0.
void FilterSet::RunVmProgram(FilterProgram& Program) {
  uint8_t* const Mem = Vm.Memory;
  std::memcpy(Vm.Registers, Program.InitRegs, sizeof(Program.InitRegs));
  const uint32_t GlobalSize = Program.GlobalData.Size() < VM_GLOBAL_SIZE
                                  ? uint32_t(Program.GlobalData.Size())
                                  : VM_GLOBAL_SIZE;
  Vm.CopyIntoVmMemory(VM_GLOBAL_ADDR, Program.GlobalData.Begin(), GlobalSize);
  const uint32_t StaticRoom = VM_GLOBAL_SIZE - GlobalSize;
  const uint32_t StaticSize =
      Program.StaticData.Size() < StaticRoom ? uint32_t(Program.StaticData.Size()) : StaticRoom;
  Vm.CopyIntoVmMemory(VM_GLOBAL_ADDR + GlobalSize, Program.StaticData.Begin(), StaticSize);
  // The stack starts empty at the top of memory, which is how VM_RET recognizes the outermost
  // return.
  Vm.Registers[7] = VM_MEMORY_SIZE;
  Vm.Flags = 0;

  // A program that runs out of steps is disabled for the rest of its definition's life.
  if (!Vm.Execute(Program.SharedCommands, Program.CommandCount) && Program.CommandCount != 0)
    Program.SharedCommands[0].OpCode = VM_RET;

  // The program may have moved or resized its output through these two fields. Output that would
  // reach the end of memory becomes empty. The resulting pointer is into VM memory and lasts only
  // until that memory is reused.
  uint32_t Pos = ReadLe32(Mem + VM_GLOBAL_ADDR + VM_FIELD_FILTERED_POS) & VM_MEMORY_MASK;
  uint32_t Size = ReadLe32(Mem + VM_GLOBAL_ADDR + VM_FIELD_FILTERED_SIZE) & VM_MEMORY_MASK;
  if (Pos + Size >= VM_MEMORY_SIZE) Pos = Size = 0;
  Program.FilteredData = Mem + Pos;
  Program.FilteredSize = Size;
}

// The written size is known only when the block is due, so it is filled in here and not when the
// record is read.
void FilterSet::ExecuteFilter(FilterEntry& Filter, uint64_t WrittenSize) {
  DynArray<uint8_t>& Globals = Filter.Program.GlobalData;
  if (Globals.Size() >= VM_FIXED_GLOBAL_SIZE) {
    Filter.Program.InitRegs[6] = uint32_t(WrittenSize);
    WriteLe32(Globals.Begin() + VM_FIELD_WRITTEN_LOW, uint32_t(WrittenSize));
    WriteLe32(Globals.Begin() + VM_FIELD_WRITTEN_HIGH, uint32_t(WrittenSize >> 32));
  }
  RunVmProgram(Filter.Program);
}

void FilterSet::FlushWindow(const uint8_t* Window, uint32_t WindowPos, uint32_t& FlushedPos,
                            FilterHost& Host) {
  uint32_t Border = FlushedPos;
  uint32_t Size = (WindowPos - Border) & WINDOW_MASK;
  for (size_t I = 0; I < Pending.Size(); I++) {
    FilterEntry* Filter = Pending[I];
    if (Filter == nullptr) continue;
    if (Filter->SkipNextFlush) {
      Filter->SkipNextFlush = false;
      continue;
    }
    const uint32_t BlockStart = Filter->BlockStart;
    const uint32_t BlockLength = Filter->BlockLength;
    // The block does not start within the undelivered range, so the filter stays queued.
    if (((BlockStart - Border) & WINDOW_MASK) >= Size) continue;
    if (Border != BlockStart) {
      Host.WriteWindowArea(Border, BlockStart);
      Border = BlockStart;
      Size = (WindowPos - Border) & WINDOW_MASK;
    }
    // The flush stops at the block's start so its bytes stay in the window until the rest arrives.
    // Skip marks from here on are cleared so that the next flush considers these filters.
    if (BlockLength > Size) {
      for (size_t J = I; J < Pending.Size(); J++)
        if (Pending[J] != nullptr) Pending[J]->SkipNextFlush = false;
      FlushedPos = Border;
      return;
    }

    const uint32_t BlockEnd = (BlockStart + BlockLength) & WINDOW_MASK;
    // A BlockEnd of 0 means the block ends exactly at the window's end and is still in one piece.
    if (BlockStart < BlockEnd || BlockEnd == 0) {
      Vm.CopyIntoVmMemory(0, Window + BlockStart, BlockLength);
    } else {
      const uint32_t FirstPart = WINDOW_SIZE - BlockStart;
      Vm.CopyIntoVmMemory(0, Window + BlockStart, FirstPart);
      Vm.CopyIntoVmMemory(FirstPart, Window, BlockEnd);
    }
    ExecuteFilter(*Filter, Host.WrittenSize());
    const uint8_t* Out = Filter->Program.FilteredData;
    uint32_t OutSize = Filter->Program.FilteredSize;
    // Out points into VM memory, not into the entry, so it survives this delete.
    delete Filter;
    Pending[I] = nullptr;

    // Filters announced for the same block whose lengths chain run on the previous output.
    while (I + 1 < Pending.Size()) {
      FilterEntry* Next = Pending[I + 1];
      if (Next == nullptr || Next->BlockStart != BlockStart || Next->BlockLength != OutSize ||
          Next->SkipNextFlush)
        break;
      // The previous output becomes the input at address 0; nothing moves if it is already there.
      // Nothing is delivered between chained runs, so they see the same written size.
      Vm.CopyIntoVmMemory(0, Out, OutSize);
      ExecuteFilter(*Next, Host.WrittenSize());
      Out = Next->Program.FilteredData;
      OutSize = Next->Program.FilteredSize;
      I++;
      delete Next;
      Pending[I] = nullptr;
    }

    Host.WriteFilteredBlock(Out, OutSize);
    // Progress follows the block's length in the window, even when the output has another size.
    Border = BlockEnd;
    Size = (WindowPos - Border) & WINDOW_MASK;
  }
  Host.WriteWindowArea(Border, WindowPos);
  FlushedPos = WindowPos;
}
