#pragma once
// The three memory wrappers. They return null on failure and report nothing: every caller
// checks the result and calls ReportMemoryError.

#include <cstddef>

[[nodiscard]] void* AllocateMemory(size_t Size);
// A null Block is allocated instead.
[[nodiscard]] void* ReallocateMemory(void* Block, size_t Size);
// Null is ignored.
void FreeMemory(void* Block);
