// The filter layer over a plain window buffer: records, definitions, pending filters and the
// flush that runs them, with small programs written with the assembler.
#include "base/byte_order.h"
#include "pack/vm_programs.h"
#include "unpack/codec_tables.h"
#include "unpack/filter_set.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

class FakeHost : public FilterHost {
public:
  Bytes Window = Bytes(WINDOW_SIZE);
  uint32_t WindowPos = 0, FlushedPos = 0;
  Bytes Out;
  uint64_t Written = 0;
  int32_t End = 0;
  bool RefillWorks = true;

  bool RefillInput() override { return RefillWorks; }
  int32_t InputEnd() const override { return End; }
  void WriteWindowArea(uint32_t Start, uint32_t Stop) override {
    if (Start <= Stop) {
      Deliver(Window.data() + Start, Stop - Start);
    } else {
      Deliver(Window.data() + Start, WINDOW_SIZE - Start);
      Deliver(Window.data(), Stop);
    }
  }
  void WriteFilteredBlock(const uint8_t* Data, uint32_t Size) override { Deliver(Data, Size); }
  uint64_t WrittenSize() const override { return Written; }

  // Produces bytes at the window position, wrapping.
  void Produce(const Bytes& Data) {
    for (const uint8_t B : Data) {
      Window[WindowPos] = B;
      WindowPos = (WindowPos + 1) & WINDOW_MASK;
    }
  }
  void Flush(FilterSet& Set) { Set.FlushWindow(Window.data(), WindowPos, FlushedPos, *this); }

private:
  void Deliver(const uint8_t* Data, size_t Size) {
    Out.insert(Out.end(), Data, Data + Size);
    Written += Size;
  }
};

// A record as AddFilter takes it: the first byte and the body.
struct Record {
  uint8_t First = 0;
  Bytes Body;
};

struct RecordFields {
  int32_t Number = -1; // the filter number field; -1 for none
  uint32_t Start = 0;
  bool Add258 = false;
  int64_t Length = -1; // -1 for none
  uint32_t RegMask = 0;
  uint32_t Regs[7] = {};
  Bytes Code;            // for a new definition
  int64_t CodeSize = -1; // overrides Code.size() in the field
  Bytes Globals;
  int64_t GlobalsSize = -1;
};

Record MakeRecord(const RecordFields& S) {
  VmBitWriter W;
  Record R;
  if (S.Number >= 0) {
    R.First |= FILTER_RECORD_NUMBER;
    W.WriteVarNumber(uint32_t(S.Number));
  }
  if (S.Add258) R.First |= FILTER_RECORD_START_258;
  W.WriteVarNumber(S.Start);
  if (S.Length >= 0) {
    R.First |= FILTER_RECORD_LENGTH;
    W.WriteVarNumber(uint32_t(S.Length));
  }
  if (S.RegMask != 0) {
    R.First |= FILTER_RECORD_REGISTERS;
    W.WriteBits(S.RegMask, 7);
    for (uint32_t I = 0; I < 7; I++)
      if ((S.RegMask >> I) & 1) W.WriteVarNumber(S.Regs[I]);
  }
  if (!S.Code.empty() || S.CodeSize >= 0) {
    W.WriteVarNumber(S.CodeSize >= 0 ? uint32_t(S.CodeSize) : uint32_t(S.Code.size()));
    for (const uint8_t B : S.Code)
      W.WriteByte(B);
  }
  if (!S.Globals.empty() || S.GlobalsSize >= 0) {
    R.First |= FILTER_RECORD_GLOBALS;
    W.WriteVarNumber(S.GlobalsSize >= 0 ? uint32_t(S.GlobalsSize) : uint32_t(S.Globals.size()));
    for (const uint8_t B : S.Globals)
      W.WriteByte(B);
  }
  R.Body = W.Bytes;
  return R;
}

// The record as the LZ stream carries it: first byte, length fields, body.
Bytes StreamForm(const Record& R) {
  Bytes Out;
  const size_t L = R.Body.size();
  if (L >= 1 && L <= 6) {
    Out = {uint8_t(R.First | (L - 1))};
  } else if (L >= 7 && L <= 262) {
    Out = {uint8_t(R.First | 6), uint8_t(L - 7)};
  } else {
    Out = {uint8_t(R.First | 7), uint8_t(L >> 8), uint8_t(L)};
  }
  Out.insert(Out.end(), R.Body.begin(), R.Body.end());
  return Out;
}

bool Add(FilterSet& Set, const FakeHost& Host, const RecordFields& S) {
  const Record R = MakeRecord(S);
  return Set.AddFilter(R.First, R.Body.data(), uint32_t(R.Body.size()), Host.WindowPos,
                       Host.FlushedPos);
}

// XOR 0x55 over the block, in place.
Bytes XorProgram() {
  VmAssembler A;
  const VmLabel Loop = A.NewLabel();
  A.Bind(Loop);
  A.Emit(VM_CMP, Reg(1), Reg(4));
  A.Emit(VM_JAE, ToExit());
  A.EmitByte(VM_XOR, Mem(1), Imm(0x55));
  A.Emit(VM_INC, Reg(1));
  A.Emit(VM_JMP, To(Loop));
  return A.Assemble();
}

// Keeps the first half of the block.
Bytes HalveProgram() {
  VmAssembler A;
  A.Emit(VM_MOV, Reg(0), Reg(4));
  A.Emit(VM_SHR, Reg(0), Imm(1));
  A.Emit(VM_MOV, Mem(3, VM_FIELD_FILTERED_SIZE), Reg(0));
  return A.Assemble();
}

// Writes what the frame shows into its output: R4, the size field, R6, the two position
// fields, R5, the count field and the first word after the fixed fields.
Bytes ReportProgram() {
  VmAssembler A;
  A.Emit(VM_MOV, MemAt(0), Reg(4));
  A.Emit(VM_MOV, MemAt(4), Mem(3, VM_FIELD_FILTERED_SIZE));
  A.Emit(VM_MOV, MemAt(8), Reg(6));
  A.Emit(VM_MOV, MemAt(12), Mem(3, VM_FIELD_WRITTEN_LOW));
  A.Emit(VM_MOV, MemAt(16), Mem(3, VM_FIELD_WRITTEN_HIGH));
  A.Emit(VM_MOV, MemAt(20), Reg(5));
  A.Emit(VM_MOV, MemAt(24), Mem(3, VM_FIELD_EXEC_COUNT));
  A.Emit(VM_MOV, MemAt(28), Mem(3, VM_FIXED_GLOBAL_SIZE));
  A.Emit(VM_MOV, MemAt(32), Reg(0));
  A.Emit(VM_MOV, Mem(3, VM_FIELD_FILTERED_SIZE), Imm(36));
  return A.Assemble();
}

Bytes Xored(Bytes Data) {
  for (auto& B : Data)
    B ^= 0x55;
  return Data;
}

Bytes Slice(const Bytes& Data, size_t From, size_t To) {
  return Bytes(Data.begin() + From, Data.begin() + To);
}

Bytes Random(size_t Size, uint32_t Seed) {
  std::mt19937 R(Seed);
  Bytes D(Size);
  for (auto& B : D)
    B = uint8_t(R());
  return D;
}

TEST(FilterSet, DefinesThenReusesAFilter) {
  FilterSet Set;
  FakeHost Host;
  ASSERT_TRUE(Add(Set, Host, {.Number = 1, .Length = 100, .Code = XorProgram()}));
  ASSERT_EQ(Set.DefinitionCount(), 1u);
  ASSERT_EQ(Set.PendingSlotCount(), 1u);
  EXPECT_EQ(Set.PendingSlot(0)->BlockStart, 0u);
  EXPECT_EQ(Set.PendingSlot(0)->BlockLength, 100u);
  EXPECT_EQ(Set.PendingSlot(0)->ExecCount, 0u);
  const Bytes First = Random(100, 1), Second = Random(100, 2), Tail = Random(10, 3);
  Host.Produce(First);

  // No number and no length: filter 0 again, with the length it was last used with.
  ASSERT_TRUE(Add(Set, Host, {}));
  EXPECT_EQ(Set.DefinitionCount(), 1u);
  EXPECT_EQ(Set.Definition(0).ExecCount, 1u);
  EXPECT_EQ(Set.PendingSlot(1)->BlockStart, 100u);
  EXPECT_EQ(Set.PendingSlot(1)->BlockLength, 100u);
  EXPECT_EQ(Set.PendingSlot(1)->ExecCount, 1u);
  Host.Produce(Second);
  Host.Produce(Tail);
  Host.Flush(Set);

  Bytes Expected = Xored(First);
  const Bytes X2 = Xored(Second);
  Expected.insert(Expected.end(), X2.begin(), X2.end());
  Expected.insert(Expected.end(), Tail.begin(), Tail.end());
  EXPECT_EQ(Host.Out, Expected);
  EXPECT_EQ(Host.FlushedPos, 210u);
  EXPECT_FALSE(Set.HasPendingFilters());
}

TEST(FilterSet, NumberZeroClearsAndNumbersOutOfRangeFail) {
  FilterSet Set;
  FakeHost Host;
  ASSERT_TRUE(Add(Set, Host, {.Number = 1, .Length = 10, .Code = XorProgram()}));
  ASSERT_TRUE(Add(Set, Host, {.Number = 2, .Length = 10, .Code = HalveProgram()}));
  EXPECT_EQ(Set.DefinitionCount(), 2u);
  EXPECT_EQ(Set.LastFilterNumber(), 1u);

  // Number 4 means filter 3, but only 0-2 can be named.
  EXPECT_FALSE(Add(Set, Host, {.Number = 4, .Length = 10, .Code = XorProgram()}));
  EXPECT_EQ(Set.DefinitionCount(), 2u);
  EXPECT_EQ(Set.LastFilterNumber(), 1u);

  ASSERT_TRUE(Add(Set, Host, {.Number = 0, .Length = 20, .Code = HalveProgram()}));
  EXPECT_EQ(Set.DefinitionCount(), 1u);
  ASSERT_EQ(Set.PendingSlotCount(), 1u);
  EXPECT_EQ(Set.PendingSlot(0)->BlockLength, 20u);
  EXPECT_EQ(Set.LastFilterNumber(), 0u);
}

// Damaged records fail and leave no pending filter and no definition without a program.
TEST(FilterSet, DamagedRecordsQueueNothing) {
  const RecordFields Cases[] = {
      {.Number = 1, .Length = 10, .CodeSize = 0},
      {.Number = 1, .Length = 10, .CodeSize = 0x10000},
      {.Number = 1, .Length = 10, .Code = XorProgram(), .GlobalsSize = 0x10000},
      {.Number = 3, .Length = 10, .Code = XorProgram()},
  };
  for (const RecordFields& Case : Cases) {
    FilterSet Set;
    FakeHost Host;
    EXPECT_FALSE(Add(Set, Host, Case));
    EXPECT_EQ(Set.DefinitionCount(), 0u);
    EXPECT_FALSE(Set.HasPendingFilters());
    // The next record still defines filter 0.
    EXPECT_TRUE(Add(Set, Host, {.Number = 1, .Length = 10, .Code = XorProgram()}));
    EXPECT_EQ(Set.DefinitionCount(), 1u);
  }
}

TEST(FilterSet, FrameFieldsReachTheProgram) {
  FilterSet Set;
  FakeHost Host;
  Host.Produce(Random(1000, 4));
  Host.Flush(Set);
  Host.Written = 0x100000000ull + 1000; // the entry position, high half included
  RecordFields Fields{.Number = 1,
                      .Length = 64,
                      .RegMask = 0x41,
                      .Code = ReportProgram(),
                      .Globals = {0x78, 0x56, 0x34, 0x12}};
  Fields.Regs[0] = 0xABCD;
  Fields.Regs[6] = 77; // replaced by the entry position at run time
  ASSERT_TRUE(Add(Set, Host, Fields));
  Host.Produce(Random(64, 5));
  Host.Out.clear();
  Host.Flush(Set);
  ASSERT_EQ(Host.Out.size(), 36u);
  const uint8_t* R = Host.Out.data();
  EXPECT_EQ(ReadLe32(R + 0), 64u);
  EXPECT_EQ(ReadLe32(R + 4), 64u);
  EXPECT_EQ(ReadLe32(R + 8), 1000u);
  EXPECT_EQ(ReadLe32(R + 12), 1000u);
  EXPECT_EQ(ReadLe32(R + 16), 1u);
  EXPECT_EQ(ReadLe32(R + 20), 0u);
  EXPECT_EQ(ReadLe32(R + 24), 0u);
  EXPECT_EQ(ReadLe32(R + 28), 0x12345678u);
  EXPECT_EQ(ReadLe32(R + 32), 0xABCDu);

  // Reused: the count shows in R5 and in its field.
  ASSERT_TRUE(Add(Set, Host, {}));
  Host.Produce(Random(64, 6));
  Host.Out.clear();
  Host.Flush(Set);
  ASSERT_EQ(Host.Out.size(), 36u);
  EXPECT_EQ(ReadLe32(Host.Out.data() + 20), 1u);
  EXPECT_EQ(ReadLe32(Host.Out.data() + 24), 1u);
  EXPECT_EQ(ReadLe32(Host.Out.data() + 32), 0u);
}

TEST(FilterSet, StaticDataFollowsGlobalData) {
  VmAssembler A;
  A.SetStaticData({9, 8, 7, 6});
  A.Emit(VM_MOV, MemAt(0), Mem(3, VM_FIXED_GLOBAL_SIZE + 2)); // after 2 extra global bytes
  A.Emit(VM_MOV, Mem(3, VM_FIELD_FILTERED_SIZE), Imm(4));
  FilterSet Set;
  FakeHost Host;
  ASSERT_TRUE(Add(Set, Host, {.Number = 1, .Length = 8, .Code = A.Assemble(), .Globals = {1, 2}}));
  Host.Produce(Random(8, 7));
  Host.Flush(Set);
  EXPECT_EQ(Host.Out, (Bytes{9, 8, 7, 6}));
}

TEST(FilterSet, ChainedFiltersRunOnThePreviousOutput) {
  for (const bool SecondSkips : {false, true}) {
    SCOPED_TRACE(SecondSkips);
    FilterSet Set;
    FakeHost Host;
    Host.WindowPos = Host.FlushedPos = 50;
    ASSERT_TRUE(Add(Set, Host, {.Number = 1, .Length = 100, .Code = HalveProgram()}));
    if (SecondSkips) {
      // Announced when the block start lay a lap ahead: the next flush passes it by.
      Host.WindowPos = 20;
      Host.FlushedPos = 40;
      ASSERT_TRUE(Add(Set, Host, {.Number = 2, .Start = 30, .Length = 50, .Code = XorProgram()}));
      EXPECT_TRUE(Set.PendingSlot(1)->SkipNextFlush);
    } else {
      ASSERT_TRUE(Add(Set, Host, {.Number = 2, .Length = 50, .Code = XorProgram()}));
    }
    const Bytes Data = Random(200, 8);
    Host.WindowPos = 0;
    Host.FlushedPos = 0;
    Host.Produce(Data);
    Host.Flush(Set);
    Bytes Expected = Slice(Data, 0, 50);
    const Bytes Half = Slice(Data, 50, 100);
    const Bytes Filtered = SecondSkips ? Half : Xored(Half);
    Expected.insert(Expected.end(), Filtered.begin(), Filtered.end());
    const Bytes Rest = Slice(Data, 150, 200);
    Expected.insert(Expected.end(), Rest.begin(), Rest.end());
    EXPECT_EQ(Host.Out, Expected);
    EXPECT_EQ(Set.HasPendingFilters(), SecondSkips);
    if (SecondSkips) EXPECT_FALSE(Set.PendingSlot(1)->SkipNextFlush);
  }
}

TEST(FilterSet, IncompleteBlockStopsTheFlushAtItsStart) {
  FilterSet Set;
  FakeHost Host;
  const Bytes Data = Random(400, 9);
  ASSERT_TRUE(Add(Set, Host, {.Number = 1, .Start = 10, .Length = 20, .Code = XorProgram()}));
  ASSERT_TRUE(Add(Set, Host, {.Start = 100, .Length = 100}));
  ASSERT_TRUE(Add(Set, Host, {.Start = 300, .Length = 50}));
  Host.Produce(Slice(Data, 0, 150));
  Host.Flush(Set);
  Bytes Expected = Slice(Data, 0, 10);
  const Bytes A = Xored(Slice(Data, 10, 30));
  Expected.insert(Expected.end(), A.begin(), A.end());
  const Bytes Gap = Slice(Data, 30, 100);
  Expected.insert(Expected.end(), Gap.begin(), Gap.end());
  EXPECT_EQ(Host.Out, Expected);
  EXPECT_EQ(Host.FlushedPos, 100u);

  // A new record moves the occupied slots down, keeping their order, and goes after them.
  ASSERT_TRUE(Add(Set, Host, {.Start = 250, .Length = 10}));
  ASSERT_EQ(Set.PendingSlotCount(), 3u);
  EXPECT_EQ(Set.PendingSlot(0)->BlockStart, 100u);
  EXPECT_EQ(Set.PendingSlot(1)->BlockStart, 300u);
  EXPECT_EQ(Set.PendingSlot(2)->BlockStart, 150u + 250u);
}

TEST(FilterSet, BlockAcrossTheWindowEnd) {
  FilterSet Set;
  FakeHost Host;
  Host.WindowPos = Host.FlushedPos = WINDOW_SIZE - 30;
  ASSERT_TRUE(Add(Set, Host, {.Number = 1, .Length = 100, .Code = XorProgram()}));
  const Bytes Data = Random(120, 10);
  Host.Produce(Data);
  Host.Flush(Set);
  Bytes Expected = Xored(Slice(Data, 0, 100));
  Expected.insert(Expected.end(), Data.begin() + 100, Data.end());
  EXPECT_EQ(Host.Out, Expected);
  EXPECT_EQ(Host.FlushedPos, 90u);
}

// A program that runs out of steps keeps what it did, and its definition only returns from
// then on.
TEST(FilterSet, ProgramOverBudgetIsDisabled) {
  VmAssembler A;
  const VmLabel Forever = A.NewLabel();
  A.EmitByte(VM_XOR, MemAt(0), Imm(0xFF));
  A.Bind(Forever);
  A.Emit(VM_JMP, To(Forever));
  FilterSet Set;
  FakeHost Host;
  ASSERT_TRUE(Add(Set, Host, {.Number = 1, .Length = 4, .Code = A.Assemble()}));
  Host.Produce({1, 2, 3, 4});
  Host.Flush(Set);
  EXPECT_EQ(Host.Out, (Bytes{0xFE, 2, 3, 4}));
  EXPECT_EQ(Set.Definition(0).Program.Commands[0].OpCode, VM_RET);
  ASSERT_TRUE(Add(Set, Host, {}));
  Host.Produce({5, 6, 7, 8});
  Host.Flush(Set);
  EXPECT_EQ(Host.Out, (Bytes{0xFE, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(FilterSet, OutputReachingPastVmMemoryDeliversNothing) {
  VmAssembler A;
  A.Emit(VM_MOV, Mem(3, VM_FIELD_FILTERED_POS), Imm(VM_MEMORY_SIZE - 0x10));
  A.Emit(VM_MOV, Mem(3, VM_FIELD_FILTERED_SIZE), Imm(0x10));
  FilterSet Set;
  FakeHost Host;
  ASSERT_TRUE(Add(Set, Host, {.Number = 1, .Length = 4, .Code = A.Assemble()}));
  Host.Produce({1, 2, 3, 4, 5});
  Host.Flush(Set);
  EXPECT_EQ(Host.Out, (Bytes{5}));
}

TEST(FilterSet, RecordsFromTheLzStream) {
  const Bytes Stream = StreamForm(MakeRecord({.Number = 1, .Length = 300, .Code = XorProgram()}));
  BitReader In;
  // Start three bits into the buffer, as a record after a Huffman symbol would.
  VmBitWriter W;
  W.WriteBits(5, 3);
  for (const uint8_t B : Stream)
    W.WriteByte(B);
  In.Load(W.Bytes.data(), W.Bytes.size());
  In.SkipBits(3);
  FakeHost Host;
  Host.End = int32_t(W.Bytes.size());
  FilterSet Set;
  ASSERT_TRUE(Set.ReadFilterRecord(In, Host, 0, 0));
  EXPECT_EQ(Set.PendingSlot(0)->BlockLength, 300u);
  EXPECT_EQ(In.BytePos, int32_t(Stream.size()));

  // The input ends in the middle of the record and cannot be refilled.
  In.Load(W.Bytes.data(), W.Bytes.size());
  In.SkipBits(3);
  Host.End = 6;
  Host.RefillWorks = false;
  EXPECT_FALSE(Set.ReadFilterRecord(In, Host, 0, 0));
}

TEST(FilterSet, RecordsFromThePpmStream) {
  for (const uint32_t BodySize : {3u, 20u, 300u}) {
    SCOPED_TRACE(BodySize);
    RecordFields Fields{.Number = 1, .Length = 8, .Code = XorProgram()};
    if (BodySize > 3)
      Fields.Globals = Bytes(BodySize, 0xEE); // grows the record into the longer length forms
    Bytes Symbols = StreamForm(MakeRecord(Fields));
    FilterSet Set;
    size_t Next = 0;
    ASSERT_TRUE(Set.ReadFilterRecordPpm(
        [&]() { return Next < Symbols.size() ? int(Symbols[Next++]) : -1; }, 0, 0));
    EXPECT_EQ(Next, Symbols.size());
    // The PPM failure value anywhere in the record fails it.
    for (const size_t FailAt : {size_t(0), size_t(1), Symbols.size() - 1}) {
      FilterSet Other;
      size_t N = 0;
      EXPECT_FALSE(Other.ReadFilterRecordPpm(
          [&]() { return N == FailAt ? (N++, -1) : int(Symbols[N++]); }, 0, 0));
      EXPECT_FALSE(Other.HasPendingFilters());
    }
  }
}

// Random records against a random window: whatever they ask, nothing leaves its buffer.
TEST(FilterSet, RandomRecordsStayInsideTheirBuffers) {
  std::mt19937 R(2024);
  FilterSet Set;
  FakeHost Host;
  for (int Round = 0; Round < 300; Round++) {
    Bytes Body(1 + R() % 80);
    for (auto& B : Body)
      B = uint8_t(R());
    const uint8_t First = uint8_t(R());
    (void)Set.AddFilter(First, Body.data(), uint32_t(Body.size()), Host.WindowPos, Host.FlushedPos);
    Host.Produce(Random(R() % 3000, Round));
    Host.Flush(Set);
    if (Host.Out.size() > (1 << 20)) Host.Out.clear();
  }
  SUCCEED();
}

} // namespace
