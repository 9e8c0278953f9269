/*
 * Small blocks come from the process heap, large ones straight from pages; each kind must be freed
 * by its own function.
 */
#include "base/heap.h"

#include <windows.h>

void* AllocateMemory(size_t Size) {
  return HeapAlloc(GetProcessHeap(), 0, Size == 0 ? 1 : Size);
}

void* ReallocateMemory(void* Block, size_t Size) {
  if (Block == nullptr) return AllocateMemory(Size);
  // On failure this returns null and the old Block stays allocated and owned by the caller.
  return HeapReAlloc(GetProcessHeap(), 0, Block, Size == 0 ? 1 : Size);
}

void FreeMemory(void* Block) {
  if (Block != nullptr) HeapFree(GetProcessHeap(), 0, Block);
}

// Committed pages are zero until written.
void* AllocateLargeZeroed(size_t Size) {
  return VirtualAlloc(nullptr, Size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void FreeLarge(void* Block, size_t) {
  if (Block != nullptr) (void)VirtualFree(Block, 0, MEM_RELEASE);
}
