/*
 * Fills the table with the system's own functions; open is variadic and therefore needs a wrapper
 * with fixed parameters.
 */
#include "fs/posix/system_calls.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

int OpenFile(const char* Path, int Flags, mode_t Mode) {
  return open(Path, Flags, Mode);
}

} // namespace

const SystemCalls POSIX_SYSTEM_CALLS = {OpenFile, read, write, lseek, close, ftruncate};
const SystemCalls* ActiveSystemCalls = &POSIX_SYSTEM_CALLS;
