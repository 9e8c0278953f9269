/*
 * Fills a buffer with system random bytes in pieces of at most 0x10000, returning false at the
 * first piece that fails.
 */
#include "pack/system_random.h"

#include <windows.h>
// After windows.h: the declaration needs its types.
#include <ntsecapi.h>

bool FillSystemRandom(void* Data, size_t Size) {
  unsigned char* P = static_cast<unsigned char*>(Data);
  while (Size != 0) {
    const ULONG Part = Size > 0x10000 ? 0x10000 : ULONG(Size);
    if (!RtlGenRandom(P, Part)) return false;
    P += Part;
    Size -= Part;
  }
  return true;
}
