#pragma once
// The memory wrappers. They return null on failure and report nothing: every caller checks
// the result and calls ReportMemoryError.

#include <cstddef>

// Builds under AddressSanitizer, whose heap watches the bounds of every block.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VEXLOR_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(VEXLOR_ADDRESS_SANITIZER)
#define VEXLOR_ADDRESS_SANITIZER 1
#endif

[[nodiscard]] void* AllocateMemory(size_t Size);
// A null Block is allocated instead.
[[nodiscard]] void* ReallocateMemory(void* Block, size_t Size);
// Null is ignored.
void FreeMemory(void* Block);

// A large block (Size > 0) of zeroed memory straight from the system, not from the heap: its
// pages are zero until written, so nothing has to clear it. On Linux it is aligned for 2 MB
// pages, which the kernel is asked to use: one page fault where 4 KB pages take 512. Under
// AddressSanitizer it comes from the heap, whose bounds the sanitizer watches.
[[nodiscard]] void* AllocateLargeZeroed(size_t Size);
// Size as given to AllocateLargeZeroed; null is ignored.
void FreeLarge(void* Block, size_t Size);
