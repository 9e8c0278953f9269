/*
 * Builds the monitor from an SRW lock and a condition variable laid over the raw bytes of Storage,
 * and starts detached threads whose entry and argument travel in a heap block handed from
 * StartThread to ThreadMain.
 */
#include "base/thread.h"

#include <new>
#include <windows.h>

namespace {

struct MonitorParts {
  SRWLOCK Lock;
  CONDITION_VARIABLE Condition;
};

MonitorParts& Parts(unsigned char* Storage) {
  return *reinterpret_cast<MonitorParts*>(Storage);
}

struct StartArgs {
  void (*Entry)(void*);
  void* Argument;
};

DWORD WINAPI ThreadMain(void* Raw) {
  const StartArgs Args = *static_cast<StartArgs*>(Raw);
  // Freed before Entry runs, since Entry may never return.
  delete static_cast<StartArgs*>(Raw);
  Args.Entry(Args.Argument);
  return 0;
}

} // namespace

void Monitor::Create() {
  static_assert(sizeof(MonitorParts) <= sizeof Storage);
  InitializeSRWLock(&Parts(Storage).Lock);
  InitializeConditionVariable(&Parts(Storage).Condition);
}

// The SRW lock is not recursive: a second Enter on the same thread deadlocks.
void Monitor::Enter() {
  AcquireSRWLockExclusive(&Parts(Storage).Lock);
}
void Monitor::Leave() {
  ReleaseSRWLockExclusive(&Parts(Storage).Lock);
}
void Monitor::Wait() {
  (void)SleepConditionVariableSRW(&Parts(Storage).Condition, &Parts(Storage).Lock, INFINITE, 0);
}
void Monitor::WaitFor(uint32_t Milliseconds) {
  (void)SleepConditionVariableSRW(&Parts(Storage).Condition, &Parts(Storage).Lock, Milliseconds, 0);
}
void Monitor::WakeAll() {
  WakeAllConditionVariable(&Parts(Storage).Condition);
}

uint64_t CurrentThreadId() {
  return GetCurrentThreadId();
}

uint32_t ProcessorCount() {
  SYSTEM_INFO Info;
  GetSystemInfo(&Info);
  return Info.dwNumberOfProcessors > 0 ? uint32_t(Info.dwNumberOfProcessors) : 1;
}

bool StartThread(void (*Entry)(void*), void* Argument) {
  auto* Args = new (std::nothrow) StartArgs{Entry, Argument};
  if (Args == nullptr) return false;
  const HANDLE Thread = CreateThread(nullptr, 0, ThreadMain, Args, 0, nullptr);
  // No thread took over Args, so it is freed here; after a successful start ThreadMain owns it.
  if (Thread == nullptr) {
    delete Args;
    return false;
  }
  // Closing the handle does not stop the thread.
  CloseHandle(Thread);
  return true;
}
