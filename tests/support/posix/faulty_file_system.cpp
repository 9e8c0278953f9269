/*
 * Diverts read, write, seek and close through wrappers while a FaultyFileSystem exists. The
 * wrappers consult the shared plan and then either fail with an errno or pass the call to the real
 * table. Only the write wrapper keeps state between calls, to split one failure over two.
 */
#include "support/faulty_file_system.h"

#include "fs/posix/system_calls.h"

#include <cerrno>
#include <unistd.h>

namespace {

SystemCalls Faulty;
// A write that wrote part of its block fails at its next call, as the system reports it.
bool WriteErrorPending = false;

ssize_t FaultyRead(int Fd, void* Buffer, size_t Size) {
  if (ActiveFaultPlan.CountAndCheck(FileCall::READ)) {
    errno = EIO;
    return -1;
  }
  return POSIX_SYSTEM_CALLS.Read(Fd, Buffer, Size);
}

ssize_t FaultyWrite(int Fd, const void* Data, size_t Size) {
  // Tested before counting, so the failure that completes a partial write takes no call number of
  // its own: with 100 partial bytes of 4096, the first call writes at most 100 and the second
  // returns -1.
  if (WriteErrorPending) {
    WriteErrorPending = false;
    errno = ENOSPC;
    return -1;
  }
  if (!ActiveFaultPlan.CountAndCheck(FileCall::WRITE))
    return POSIX_SYSTEM_CALLS.Write(Fd, Data, Size);
  const size_t Partial = ActiveFaultPlan.PartialBytes < Size ? ActiveFaultPlan.PartialBytes : Size;
  if (Partial == 0) {
    errno = ENOSPC;
    return -1;
  }
  WriteErrorPending = true;
  return POSIX_SYSTEM_CALLS.Write(Fd, Data, Partial);
}

off_t FaultySeek(int Fd, off_t Offset, int Whence) {
  if (ActiveFaultPlan.CountAndCheck(FileCall::SEEK)) {
    errno = EIO;
    return -1;
  }
  return POSIX_SYSTEM_CALLS.Seek(Fd, Offset, Whence);
}

int FaultyClose(int Fd) {
  if (ActiveFaultPlan.CountAndCheck(FileCall::CLOSE)) {
    POSIX_SYSTEM_CALLS.Close(Fd); // the descriptor is gone either way, as after EIO
    errno = EIO;
    return -1;
  }
  return POSIX_SYSTEM_CALLS.Close(Fd);
}

} // namespace

FaultyFileSystem::FaultyFileSystem() {
  ActiveFaultPlan = FaultPlan();
  WriteErrorPending = false;
  Faulty = POSIX_SYSTEM_CALLS;
  Faulty.Read = FaultyRead;
  Faulty.Write = FaultyWrite;
  Faulty.Seek = FaultySeek;
  Faulty.Close = FaultyClose;
  ActiveSystemCalls = &Faulty;
}

FaultyFileSystem::~FaultyFileSystem() {
  ActiveSystemCalls = &POSIX_SYSTEM_CALLS;
}
