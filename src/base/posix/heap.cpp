#include "base/heap.h"

#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

void* AllocateMemory(size_t Size) {
  return std::malloc(Size == 0 ? 1 : Size);
}

void* ReallocateMemory(void* Block, size_t Size) {
  if (Block == nullptr) return AllocateMemory(Size);
  return std::realloc(Block, Size == 0 ? 1 : Size);
}

void FreeMemory(void* Block) {
  std::free(Block);
}

#ifdef VEXLOR_ADDRESS_SANITIZER
// From the heap, whose bounds the sanitizer watches: a read or write past the block is then a
// finding, where a mapping rounded up to whole pages would hide it.
void* AllocateLargeZeroed(size_t Size) {
  return std::calloc(Size == 0 ? 1 : Size, 1);
}

void FreeLarge(void* Block, size_t) {
  std::free(Block);
}
#else
namespace {

constexpr size_t HUGE_PAGE = size_t{2} << 20;

} // namespace

// The block starts on a huge-page boundary and ends with the ordinary page that holds its last
// byte; only its whole huge pages are advised, so a short tail costs no 2 MB page.
void* AllocateLargeZeroed(size_t Size) {
  const size_t Mapped = Size + HUGE_PAGE;
  void* const Map =
      mmap(nullptr, Mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (Map == MAP_FAILED) return nullptr;
  const uintptr_t Start = reinterpret_cast<uintptr_t>(Map);
  const uintptr_t Aligned = (Start + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
  const uintptr_t PageSize = uintptr_t(sysconf(_SC_PAGESIZE));
  const uintptr_t Tail = (Aligned + Size + PageSize - 1) & ~(PageSize - 1);
  if (Aligned > Start) (void)munmap(Map, Aligned - Start);
  if (Start + Mapped > Tail) (void)munmap(reinterpret_cast<void*>(Tail), Start + Mapped - Tail);
#ifdef MADV_HUGEPAGE
  // Only advice: without it (or where the kernel declines) the pages are ordinary ones.
  if (Size >= HUGE_PAGE)
    (void)madvise(reinterpret_cast<void*>(Aligned), Size & ~(HUGE_PAGE - 1), MADV_HUGEPAGE);
#endif
  return reinterpret_cast<void*>(Aligned);
}

void FreeLarge(void* Block, size_t Size) {
  // munmap takes in every page that holds a byte of the range.
  if (Block != nullptr) (void)munmap(Block, Size);
}
#endif
