/*
 * Hands out 12-byte units from one block addressed by 32-bit offsets, with a free list per size
 * class. Reserve obtains the block, and Init must then lay it out before anything is allocated.
 * The inline allocators in the header try the matching list and the untouched area first and fall
 * back to AllocRare, which merges free blocks, splits a larger one or eats into the text gap.
 * Growing and shrinking may move a block, so callers must continue with the returned offset.
 */
#include "ppm/sub_allocator.h"

#include "base/heap.h"

#include <utility>

using ppm_tables::INDEX_TO_UNITS;
using ppm_tables::UNITS_TO_INDEX;

bool PpmSubAllocator::Reserve(uint32_t NewSize) {
  if (NewSize < PPM_MIN_MEMORY || NewSize > PPM_MAX_MEMORY) return false;
  if (Base != nullptr && NewSize == Size) return true;
  // The old block goes first, so a failed allocation leaves no memory at all, whereas a size out
  // of range leaves the old block in place.
  Release();
  // One spare unit above the rounded size: the top context may end past the rounded end when
  // the size is not a multiple of the unit.
  const size_t Bytes = size_t(NewSize / PPM_UNIT_SIZE) * PPM_UNIT_SIZE + PPM_UNIT_SIZE;
  Base = static_cast<uint8_t*>(AllocateMemory(Bytes));
  if (Base == nullptr) return false;
  Size = NewSize;
  End = NewSize / PPM_UNIT_SIZE * PPM_UNIT_SIZE;
  return true;
}

void PpmSubAllocator::Release() {
  FreeMemory(Base);
  Base = nullptr;
  Size = End = 0;
}

void PpmSubAllocator::SwapWith(PpmSubAllocator& Other) {
  std::swap(Base, Other.Base);
  std::swap(Text, Other.Text);
  std::swap(UnitsStart, Other.UnitsStart);
  std::swap(Size, Other.Size);
  std::swap(End, Other.End);
  std::swap(LoUnit, Other.LoUnit);
  std::swap(HiUnit, Other.HiUnit);
  std::swap(FreeList, Other.FreeList);
  std::swap(GlueCount, Other.GlueCount);
}

void PpmSubAllocator::Init() {
  for (uint32_t& Head : FreeList)
    Head = 0;
  Text = 0;
  HiUnit = Size;
  // About an eighth stays as text gap: for 2048 bytes, 21 * 7 = 147 units take 1764 bytes and
  // start at 284. LoUnit and HiUnit stay whole units apart, so AllocContext need only test them
  // for inequality.
  LoUnit = UnitsStart = HiUnit - PPM_UNIT_SIZE * (Size / 8 / PPM_UNIT_SIZE * 7);
  GlueCount = 0;
}

// Frees the units beyond the new class. A remainder that is no class size becomes two blocks: 128
// units cut to 1 leave 127, freed as 124 and 3.
void PpmSubAllocator::SplitBlock(uint32_t Block, uint32_t OldIndex, uint32_t NewIndex) {
  uint32_t Rest = INDEX_TO_UNITS[OldIndex] - INDEX_TO_UNITS[NewIndex];
  uint32_t Tail = Block + PPM_UNIT_SIZE * INDEX_TO_UNITS[NewIndex];
  uint32_t Index = UNITS_TO_INDEX[Rest - 1];
  if (INDEX_TO_UNITS[Index] != Rest) {
    Index--;
    Push(Index, Tail);
    Tail += PPM_UNIT_SIZE * INDEX_TO_UNITS[Index];
    Rest -= INDEX_TO_UNITS[Index];
    Index = UNITS_TO_INDEX[Rest - 1];
  }
  Push(Index, Tail);
}

// Merges adjacent free blocks. While glueing, a free block's first unit holds a stamp (0xFFFF),
// its size in units and the links of a doubly linked list.
void PpmSubAllocator::GlueFreeBlocks() {
  constexpr uint32_t STAMP = 0, UNITS = 2, NEXT = 4, PREV = 8;
  constexpr uint16_t FREE_STAMP = 0xFFFF;
  // Stops the untouched area from looking like a free block.
  if (LoUnit != HiUnit) Base[LoUnit] = 0;

  uint32_t Head = 0;
  for (uint32_t Index = 0; Index < PPM_INDEX_COUNT; Index++)
    while (FreeList[Index] != 0) {
      const uint32_t Block = Pop(Index);
      Store16(Block + STAMP, FREE_STAMP);
      Store16(Block + UNITS, INDEX_TO_UNITS[Index]);
      Store32(Block + NEXT, Head);
      Store32(Block + PREV, 0);
      if (Head != 0) Store32(Head + PREV, Block);
      Head = Block;
    }

  for (uint32_t Block = Head; Block != 0; Block = Load32(Block + NEXT))
    for (;;) {
      const uint32_t Units = Load16(Block + UNITS);
      const uint32_t Next = Block + PPM_UNIT_SIZE * Units;
      if (Load16(Next + STAMP) != FREE_STAMP) break;
      const uint32_t NextUnits = Load16(Next + UNITS);
      // The merged size must fit its 16-bit field.
      if (Units + NextUnits >= 0x10000) break;
      // Unlink the absorbed block; it keeps its stale stamp, which is harmless.
      const uint32_t After = Load32(Next + NEXT);
      const uint32_t Before = Load32(Next + PREV);
      if (Before != 0)
        Store32(Before + NEXT, After);
      else
        Head = After;
      if (After != 0) Store32(After + PREV, Before);
      Store16(Block + UNITS, uint16_t(Units + NextUnits));
    }

  while (Head != 0) {
    uint32_t Block = Head;
    Head = Load32(Block + NEXT);
    // Read before any Push, whose link overwrites the stamp and this size.
    uint32_t Units = Load16(Block + UNITS);
    for (; Units > 128; Units -= 128, Block += 128 * PPM_UNIT_SIZE)
      Push(PPM_INDEX_COUNT - 1, Block);
    uint32_t Index = UNITS_TO_INDEX[Units - 1];
    if (INDEX_TO_UNITS[Index] != Units) {
      // Classes 0 to 3 hold 1 to 4 units, so a tail of 1 to 3 units has class Tail - 1.
      const uint32_t Tail = Units - INDEX_TO_UNITS[--Index];
      Push(Tail - 1, Block + PPM_UNIT_SIZE * (Units - Tail));
    }
    Push(Index, Block);
  }
}

uint32_t PpmSubAllocator::AllocRare(uint32_t Index) {
  if (GlueCount == 0) {
    GlueCount = 255;
    GlueFreeBlocks();
    if (FreeList[Index] != 0) return Pop(Index);
  }
  for (uint32_t Larger = Index + 1; Larger < PPM_INDEX_COUNT; Larger++)
    if (FreeList[Larger] != 0) {
      const uint32_t Block = Pop(Larger);
      SplitBlock(Block, Larger, Index);
      return Block;
    }
  // Only requests that get this far count towards the next merge.
  GlueCount--;
  const uint32_t Bytes = UnitBytes(Index);
  // The strict comparison keeps UnitsStart above Text, which the model relies on to tell contexts
  // from raw text references.
  if (UnitsStart - Text > Bytes) return UnitsStart -= Bytes;
  return 0;
}

uint32_t PpmSubAllocator::ExpandUnits(uint32_t Block, uint32_t Units) {
  const uint32_t OldIndex = UNITS_TO_INDEX[Units - 1];
  // The class may already have room: 5 and 6 units share the 6-unit class.
  if (OldIndex == UNITS_TO_INDEX[Units]) return Block;
  const uint32_t Moved = AllocUnits(Units + 1);
  if (Moved == 0) return 0;
  std::memcpy(Base + Moved, Base + Block, PPM_UNIT_SIZE * Units);
  // Freed only after the copy, because Push overwrites the block's first four bytes.
  Push(OldIndex, Block);
  return Moved;
}

uint32_t PpmSubAllocator::ShrinkUnits(uint32_t Block, uint32_t OldUnits, uint32_t NewUnits) {
  const uint32_t OldIndex = UNITS_TO_INDEX[OldUnits - 1];
  const uint32_t NewIndex = UNITS_TO_INDEX[NewUnits - 1];
  if (OldIndex == NewIndex) return Block;
  if (FreeList[NewIndex] != 0) {
    const uint32_t Moved = Pop(NewIndex);
    std::memcpy(Base + Moved, Base + Block, PPM_UNIT_SIZE * NewUnits);
    Push(OldIndex, Block);
    return Moved;
  }
  SplitBlock(Block, OldIndex, NewIndex);
  return Block;
}
