// The stubs' own operator new and delete: they go through the heap wrappers and never throw,
// so that libstdc++'s exception machinery stays out of the image. A null result is reported
// as out of memory, which ends the run.
#include <cstddef>
#include <new>

#include "base/heap.h"
#include "base/report.h"

void* operator new(std::size_t Size) {
  void* Block = AllocateMemory(Size);
  if (Block == nullptr)
    ReportMemoryError();
  return Block;
}
void* operator new[](std::size_t Size) { return operator new(Size); }
void* operator new(std::size_t Size, const std::nothrow_t&) noexcept { return AllocateMemory(Size); }
void* operator new[](std::size_t Size, const std::nothrow_t&) noexcept {
  return AllocateMemory(Size);
}
void operator delete(void* Block) noexcept { FreeMemory(Block); }
void operator delete[](void* Block) noexcept { FreeMemory(Block); }
void operator delete(void* Block, std::size_t) noexcept { FreeMemory(Block); }
void operator delete[](void* Block, std::size_t) noexcept { FreeMemory(Block); }
