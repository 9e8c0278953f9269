/*
 * Fills a buffer through getrandom, looping because a call may return fewer bytes or be
 * interrupted by a signal.
 */
#include "pack/system_random.h"

#include <cerrno>
#include <cstdint>
#include <sys/random.h>

bool FillSystemRandom(void* Data, size_t Size) {
  uint8_t* P = static_cast<uint8_t*>(Data);
  while (Size != 0) {
    const ssize_t Got = getrandom(P, Size, 0);
    if (Got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    P += Got;
    Size -= size_t(Got);
  }
  return true;
}
