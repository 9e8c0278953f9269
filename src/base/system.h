#pragma once
// The few process-level calls that base/ needs.

#include <cstdint>

// Milliseconds since an arbitrary start (wraps after 49 days).
uint32_t SystemTickCount();
[[noreturn]] void EndProcess(int Code);
// The calling thread's last-error value (errno on Linux).
uint32_t GetLastErrorValue();
void SetLastErrorValue(uint32_t Value);
// The machine's physical memory in bytes; 0 when the system does not say.
uint64_t PhysicalMemorySize();
