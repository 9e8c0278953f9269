#pragma once
// The PPM model's memory manager. One block of model memory holds everything: the text area
// (raw history bytes, growing upwards from the start), state arrays carved upwards from the
// middle and contexts carved downwards from the top. Memory is counted in 12-byte units and every
// reference is a 32-bit offset from the start of the block (0 is null), so that a 64-bit build has
// exactly the layout of a 32-bit one: when the model runs out of memory, and therefore restarts,
// is part of the coded stream.
//
// Allocation failures return 0; the model answers them with a restart.

#include "ppm/model_tables.h"

#include <cstdint>
#include <cstring>

class PpmSubAllocator {
public:
  PpmSubAllocator() = default;
  PpmSubAllocator(const PpmSubAllocator&) = delete;
  PpmSubAllocator& operator=(const PpmSubAllocator&) = delete;
  ~PpmSubAllocator() { Release(); }

  // Makes Size bytes of model memory available (PPM_MIN_MEMORY to PPM_MAX_MEMORY), keeping the
  // current block when its size is the same. The block holds Size rounded down to whole units
  // plus one unit. Returns false when the size is out of range or the memory is short.
  [[nodiscard]] bool Reserve(uint32_t Size);
  void Release();
  [[nodiscard]] bool HasMemory() const { return Base != nullptr; }
  [[nodiscard]] uint32_t MemorySize() const { return Size; }
  // The end of the model memory: Size rounded down to whole units. Every context lies below it.
  [[nodiscard]] uint32_t MemoryEnd() const { return End; }

  // Empties the memory: all of it becomes text gap, units and the untouched area between them.
  void Init();
  // Exchanges the memory and everything carved from it with Other.
  void SwapWith(PpmSubAllocator& Other);

  [[nodiscard]] uint32_t AllocUnits(uint32_t Units) {
    const uint32_t Index = ppm_tables::UNITS_TO_INDEX[Units - 1];
    if (FreeList[Index] != 0) return Pop(Index);
    const uint32_t Bytes = UnitBytes(Index);
    if (HiUnit - LoUnit >= Bytes) {
      const uint32_t Block = LoUnit;
      LoUnit += Bytes;
      return Block;
    }
    return AllocRare(Index);
  }
  [[nodiscard]] uint32_t AllocContext() {
    if (HiUnit != LoUnit) return HiUnit -= PPM_UNIT_SIZE;
    if (FreeList[0] != 0) return Pop(0);
    return AllocRare(0);
  }
  // Grows a block of Units units by one unit; 0 on failure (the block stays allocated).
  [[nodiscard]] uint32_t ExpandUnits(uint32_t Block, uint32_t Units);
  // Shrinks a block of OldUnits units to NewUnits (fewer) units.
  [[nodiscard]] uint32_t ShrinkUnits(uint32_t Block, uint32_t OldUnits, uint32_t NewUnits);
  void FreeUnits(uint32_t Block, uint32_t Units) {
    Push(ppm_tables::UNITS_TO_INDEX[Units - 1], Block);
  }

  uint8_t* Base = nullptr;
  // The top of the text area (the next byte of history goes here) and the lowest unit.
  uint32_t Text = 0;
  uint32_t UnitsStart = 0;

private:
  static uint32_t UnitBytes(uint32_t Index) {
    return PPM_UNIT_SIZE * ppm_tables::INDEX_TO_UNITS[Index];
  }
  uint32_t Load32(uint32_t At) const {
    uint32_t Value;
    std::memcpy(&Value, Base + At, 4);
    return Value;
  }
  void Store32(uint32_t At, uint32_t Value) { std::memcpy(Base + At, &Value, 4); }
  uint16_t Load16(uint32_t At) const {
    uint16_t Value;
    std::memcpy(&Value, Base + At, 2);
    return Value;
  }
  void Store16(uint32_t At, uint16_t Value) { std::memcpy(Base + At, &Value, 2); }

  // The free lists are LIFO; their order decides which block is reused next, so it is part of
  // the coded stream.
  void Push(uint32_t Index, uint32_t Block) {
    Store32(Block, FreeList[Index]);
    FreeList[Index] = Block;
  }
  uint32_t Pop(uint32_t Index) {
    const uint32_t Block = FreeList[Index];
    FreeList[Index] = Load32(Block);
    return Block;
  }
  void SplitBlock(uint32_t Block, uint32_t OldIndex, uint32_t NewIndex);
  void GlueFreeBlocks();
  uint32_t AllocRare(uint32_t Index);

  uint32_t Size = 0;
  uint32_t End = 0;
  uint32_t LoUnit = 0;
  uint32_t HiUnit = 0;
  uint32_t FreeList[PPM_INDEX_COUNT] = {};
  uint8_t GlueCount = 0;
};
