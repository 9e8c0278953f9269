#pragma once
// The system calls fs/posix makes on open files, through a table that tests can swap to fail
// the n-th read, write, seek or close (a full disk, a dying device) without one.

#include <sys/types.h>

struct SystemCalls {
  int (*Open)(const char* Path, int Flags, mode_t Mode);
  ssize_t (*Read)(int Fd, void* Buffer, size_t Size);
  ssize_t (*Write)(int Fd, const void* Data, size_t Size);
  off_t (*Seek)(int Fd, off_t Offset, int Whence);
  int (*Close)(int Fd);
  int (*Truncate)(int Fd, off_t Length);
};

// The real calls.
extern const SystemCalls POSIX_SYSTEM_CALLS;
// The table in use; never null.
extern const SystemCalls* ActiveSystemCalls;
