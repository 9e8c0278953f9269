/*
 * Passes each call straight to Win32; exit codes are converted to unsigned, so -1 becomes
 * 0xFFFFFFFF.
 */
#include "base/system.h"

#include <windows.h>

uint32_t SystemTickCount() { return GetTickCount(); }
void EndProcess(int Code) { ExitProcess(UINT(Code)); }
uint32_t GetLastErrorValue() { return GetLastError(); }
void SetLastErrorValue(uint32_t Value) { SetLastError(Value); }
