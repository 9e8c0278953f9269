/*
 * Forwards each call to Win32 and keeps no state.
 */
#include "base/system.h"

#include <windows.h>

uint32_t SystemTickCount() { return GetTickCount(); }
void EndProcess(int Code) { ExitProcess(UINT(Code)); }
uint32_t GetLastErrorValue() { return GetLastError(); }
void SetLastErrorValue(uint32_t Value) { SetLastError(Value); }

uint64_t PhysicalMemorySize() {
  MEMORYSTATUSEX Status{};
  // The query fails unless dwLength is set first; failure comes back as 0.
  Status.dwLength = sizeof Status;
  return GlobalMemoryStatusEx(&Status) ? uint64_t(Status.ullTotalPhys) : 0;
}
