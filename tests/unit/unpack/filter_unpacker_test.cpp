// Filters inside the Unpacker: records after main symbol 257 in real LZ streams, the flush
// that delivers filtered blocks, solid continuation of definitions, and damaged records.
#include "base/byte_order.h"
#include "lz_test_stream.h"
#include "pack/vm_programs.h"
#include "unpack/unpacker.h"

#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Random(size_t Size, uint32_t Seed) {
  std::mt19937 R(Seed);
  Bytes D(Size);
  for (auto& B : D)
    B = uint8_t(R());
  return D;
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

// Replaces the block by its entry position (R6), 4 bytes.
Bytes PositionProgram() {
  VmAssembler A;
  A.Emit(VM_MOV, MemAt(0), Reg(6));
  A.Emit(VM_MOV, Mem(3, VM_FIELD_FILTERED_SIZE), Imm(4));
  return A.Assemble();
}

// Symbol 257 and a record: a filter number field (or none), start 0, a block length and, for
// a new filter, its bytecode.
void Record(LzStreamBuilder& B, int32_t NumberField, uint32_t Length, const Bytes& Code) {
  VmBitWriter Body;
  uint8_t First = 0x20;
  if (NumberField >= 0) {
    First |= 0x80;
    Body.WriteVarNumber(uint32_t(NumberField));
  }
  Body.WriteVarNumber(0);
  Body.WriteVarNumber(Length);
  if (!Code.empty()) {
    Body.WriteVarNumber(uint32_t(Code.size()));
    for (const uint8_t C : Code)
      Body.WriteByte(C);
  }
  const size_t L = Body.Bytes.size();
  B.Main(SYMBOL_FILTER);
  if (L <= 6) {
    B.Bits(First | uint32_t(L - 1), 8);
  } else if (L <= 262) {
    B.Bits(First | 6, 8);
    B.Bits(uint32_t(L - 7), 8);
  } else {
    B.Bits(First | 7, 8);
    B.Bits(uint32_t(L), 16);
  }
  for (const uint8_t Byte : Body.Bytes)
    B.Bits(Byte, 8);
}

struct Decoder {
  Decoder() : Unpack(std::make_unique<Unpacker>(&Io)) { Unpack->Init(); }
  Bytes Decode(const Bytes& Packed, int64_t Target, bool Solid = false) {
    Io.Next(Packed);
    Unpack->SetTargetSize(Target);
    Unpack->DecodeFile(29, Solid);
    return Io.Output;
  }
  MemoryIo Io;
  std::unique_ptr<Unpacker> Unpack;
};

Bytes Xored(Bytes D) {
  for (auto& B : D)
    B ^= 0x55;
  return D;
}

Bytes Join(std::initializer_list<Bytes> Parts) {
  Bytes All;
  for (const Bytes& P : Parts)
    All.insert(All.end(), P.begin(), P.end());
  return All;
}

TEST(FilterUnpacker, FilteredBlockReplacesItsBytes) {
  const Bytes Head = Random(10, 1), Block = Random(300, 2), Tail = Random(20, 3);
  LzStreamBuilder B;
  B.Header();
  B.Literals(Head);
  Record(B, 1, uint32_t(Block.size()), XorProgram());
  B.Literals(Block);
  B.Literals(Tail);
  B.EndOfEntry();
  Decoder D;
  EXPECT_EQ(D.Decode(B.Take(), 330), Join({Head, Xored(Block), Tail}));
  EXPECT_EQ(D.Unpack->GetLastEnd(), UNPACK_END_OF_ENTRY);
}

// Definitions survive into the next solid entry; the entry position starts again at 0.
TEST(FilterUnpacker, SolidEntriesReuseDefinitions) {
  LzStreamBuilder B;
  B.Header();
  B.Literals(Random(7, 4));
  Record(B, 1, 50, PositionProgram());
  B.Literals(Random(50, 5));
  B.EndOfEntry();
  Decoder D;
  Bytes First = D.Decode(B.Take(), 57);
  ASSERT_EQ(First.size(), 11u);
  EXPECT_EQ(ReadLe32(First.data() + 7), 7u);

  B.Literals(Random(3, 6));
  Record(B, -1, 50, {});
  B.Literals(Random(50, 7));
  B.EndOfEntry();
  const Bytes Second = D.Decode(B.Take(), 53, true);
  ASSERT_EQ(Second.size(), 7u);
  EXPECT_EQ(ReadLe32(Second.data() + 3), 3u);

  // A non-solid entry clears the definitions: reusing filter 0 now names a missing one.
  B.Header();
  B.Literals(Random(3, 8));
  Record(B, -1, 50, {});
  B.Literals(Random(50, 9));
  B.EndOfEntry();
  const Bytes Third = D.Decode(B.Take(), 53, false);
  EXPECT_EQ(D.Unpack->GetLastEnd(), UNPACK_END_FILTER);
  EXPECT_EQ(Third.size(), 3u);
}

// A filtered block is delivered whole even past the entry's size; plain bytes are cut.
TEST(FilterUnpacker, FilteredBlocksAreNotCutToTheTargetSize) {
  const Bytes Block = Random(100, 10);
  LzStreamBuilder B;
  B.Header();
  Record(B, 1, 100, XorProgram());
  B.Literals(Block);
  B.Literals(Random(30, 11));
  B.EndOfEntry();
  Decoder D;
  EXPECT_EQ(D.Decode(B.Take(), 60), Xored(Block));
}

TEST(FilterUnpacker, DamagedRecordEndsTheEntry) {
  const Bytes Head = Random(40, 12);
  LzStreamBuilder B;
  B.Header();
  B.Literals(Head);
  Record(B, 5, 10, XorProgram()); // filter 4 of none
  B.Literals(Random(10, 13));
  B.EndOfEntry();
  Decoder D;
  EXPECT_EQ(D.Decode(B.Take(), 50), Head);
  EXPECT_EQ(D.Unpack->GetLastEnd(), UNPACK_END_FILTER);
}

} // namespace
