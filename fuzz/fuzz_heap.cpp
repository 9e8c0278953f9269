// The memory wrappers for the libFuzzer programs, in place of base/posix/heap.cpp (the linker
// takes these and never pulls that object from the library).
//
// Two differences from the product's heap, both for fuzzing:
// - a cap on any one allocation, above the largest the format can ask for (a 256 MB PPM
//   model), so that a size that escaped its check fails as out of memory instead of taking
//   the machine;
// - large blocks (the 4 MB window, PPM models, the VM memory) are kept for the next input of
//   the same size instead of being unmapped: a fresh mapping costs a page fault per page,
//   which made up most of an input's time. A kept block is poisoned, so ASan still reports a
//   use after free, and it is filled with a fixed byte when it is handed out again, so that
//   what a decoder reads before writing does not depend on earlier inputs.
#include "base/heap.h"

#include <cstdlib>
#include <cstring>
#include <sanitizer/allocator_interface.h>
#include <sanitizer/asan_interface.h>

namespace {

constexpr size_t ALLOCATION_CAP = size_t(300) << 20;
constexpr size_t LARGE_BLOCK = size_t(1) << 18;
// Kept blocks are at most this large, and at most this many.
constexpr size_t LARGEST_KEPT = size_t(16) << 20;
constexpr size_t KEPT_BLOCKS = 16;
constexpr unsigned char FRESH_FILL = 0xBE; // what ASan writes into fresh blocks

struct KeptBlock {
  void* Block;
  size_t Size;
};
KeptBlock Kept[KEPT_BLOCKS];
size_t KeptCount = 0;

void* TakeKept(size_t Size) {
  for (size_t I = 0; I < KeptCount; I++) {
    if (Kept[I].Size != Size) continue;
    void* Block = Kept[I].Block;
    Kept[I] = Kept[--KeptCount];
    ASAN_UNPOISON_MEMORY_REGION(Block, Size);
    std::memset(Block, FRESH_FILL, Size);
    return Block;
  }
  return nullptr;
}

} // namespace

void* AllocateMemory(size_t Size) {
  if (Size == 0) Size = 1;
  if (Size > ALLOCATION_CAP) return nullptr;
  if (Size >= LARGE_BLOCK)
    if (void* Block = TakeKept(Size)) return Block;
  return std::malloc(Size);
}

void FreeMemory(void* Block) {
  if (Block == nullptr) return;
  const size_t Size = __sanitizer_get_allocated_size(Block);
  if (Size >= LARGE_BLOCK && Size <= LARGEST_KEPT && KeptCount < KEPT_BLOCKS) {
    ASAN_POISON_MEMORY_REGION(Block, Size);
    Kept[KeptCount++] = {Block, Size};
    return;
  }
  std::free(Block);
}

void* ReallocateMemory(void* Block, size_t Size) {
  if (Block == nullptr) return AllocateMemory(Size);
  if (Size == 0) Size = 1;
  if (Size > ALLOCATION_CAP) return nullptr;
  const size_t Old = __sanitizer_get_allocated_size(Block);
  if (Old < LARGE_BLOCK && Size < LARGE_BLOCK) return std::realloc(Block, Size);
  void* Moved = AllocateMemory(Size);
  if (Moved == nullptr) return nullptr;
  std::memcpy(Moved, Block, Old < Size ? Old : Size);
  FreeMemory(Block);
  return Moved;
}

// From the kept blocks too (the window of every input is one), cleared as the contract says.
void* AllocateLargeZeroed(size_t Size) {
  void* const Block = AllocateMemory(Size);
  if (Block != nullptr) std::memset(Block, 0, Size);
  return Block;
}

void FreeLarge(void* Block, size_t) {
  FreeMemory(Block);
}
