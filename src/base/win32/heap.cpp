/*
 * Serves blocks from the process heap, raising a zero size to one byte; a failed resize leaves the
 * old block valid.
 */
#include "base/heap.h"

#include <windows.h>

void* AllocateMemory(size_t Size) { return HeapAlloc(GetProcessHeap(), 0, Size == 0 ? 1 : Size); }

void* ReallocateMemory(void* Block, size_t Size) {
  if (Block == nullptr)
    return AllocateMemory(Size);
  return HeapReAlloc(GetProcessHeap(), 0, Block, Size == 0 ? 1 : Size);
}

void FreeMemory(void* Block) {
  if (Block != nullptr)
    HeapFree(GetProcessHeap(), 0, Block);
}
