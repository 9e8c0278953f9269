/*
 * Thin POSIX wrappers for the tick count, process exit, last error and memory size; they keep no
 * state of their own.
 */
#include "base/system.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

uint32_t SystemTickCount() {
  timespec Now{};
  clock_gettime(CLOCK_MONOTONIC, &Now);
  // Cut to 32 bits, the count wraps after about 49.7 days; unsigned differences stay right.
  return uint32_t(uint64_t(Now.tv_sec) * 1000u + uint64_t(Now.tv_nsec) / 1000000u);
}

void EndProcess(int Code) {
  // _Exit flushes no stdio buffers, so this must come first.
  std::fflush(nullptr);
  std::_Exit(Code);
}

uint32_t GetLastErrorValue() { return uint32_t(errno); }
void SetLastErrorValue(uint32_t Value) { errno = int(Value); }

uint64_t PhysicalMemorySize() {
  const long Pages = sysconf(_SC_PHYS_PAGES);
  const long PageSize = sysconf(_SC_PAGESIZE);
  return Pages > 0 && PageSize > 0 ? uint64_t(Pages) * uint64_t(PageSize) : 0;
}
