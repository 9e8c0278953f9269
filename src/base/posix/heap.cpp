/*
 * Wraps the C heap, turning zero sizes into one byte so that null means only failure.
 */
#include "base/heap.h"

#include <cstdlib>

void* AllocateMemory(size_t Size) { return std::malloc(Size == 0 ? 1 : Size); }

void* ReallocateMemory(void* Block, size_t Size) {
  if (Block == nullptr)
    return AllocateMemory(Size);
  return std::realloc(Block, Size == 0 ? 1 : Size);
}

void FreeMemory(void* Block) { std::free(Block); }
