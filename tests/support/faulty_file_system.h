#pragma once
// Makes chosen system calls on open files fail, through the SystemCalls seam of fs/posix and
// fs/win32: the n-th read, write, seek or close from now on, as a full disk or a dying device
// would. Calls it is not told to fail go to the system. One instance at a time.

#include <cstdint>

enum class FileCall { READ, WRITE, SEEK, CLOSE };

class FaultyFileSystem {
public:
  FaultyFileSystem();
  ~FaultyFileSystem();
  FaultyFileSystem(const FaultyFileSystem&) = delete;
  FaultyFileSystem& operator=(const FaultyFileSystem&) = delete;

  // Call number Nth (from 1, counted from now on) fails, and so do the Count - 1 after it.
  // A failing write first writes PartialBytes of its block (fewer when the block is shorter)
  // and then reports the failure, as a disk that fills up mid-block does.
  void FailCall(FileCall Call, int Nth, int Count = 1, uint32_t PartialBytes = 0);
  // Calls of the kind seen since construction (seeks include position queries).
  [[nodiscard]] int CallCount(FileCall Call) const;
};

// State shared by the two platform halves.
struct FaultPlan {
  int Calls[4] = {};
  int FailFrom[4] = {};
  int FailCount[4] = {};
  uint32_t PartialBytes = 0;

  // Counts one call; true when it is to fail.
  bool CountAndCheck(FileCall Call) {
    const int I = int(Call);
    const int N = ++Calls[I];
    return FailFrom[I] != 0 && N >= FailFrom[I] && N < FailFrom[I] + FailCount[I];
  }
};
extern FaultPlan ActiveFaultPlan;
