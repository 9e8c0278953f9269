/*
 * Builds a monitor (one mutex with one condition variable) and detached threads on pthreads. The
 * pthread objects live in the monitor's own byte storage, so Create must run before any other
 * monitor call, and both waits belong between Enter and Leave. StartThread passes the entry point
 * and its argument to ThreadMain in a heap record that the new thread then owns.
 */
#include "base/thread.h"

#include <new>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

namespace {

struct MonitorParts {
  pthread_mutex_t Mutex;
  pthread_cond_t Condition;
};

MonitorParts& Parts(unsigned char* Storage) {
  return *reinterpret_cast<MonitorParts*>(Storage);
}

struct StartArgs {
  void (*Entry)(void*);
  void* Argument;
};

void* ThreadMain(void* Raw) {
  // Copied to the stack so that the record is freed before Entry runs, even if Entry never
  // returns.
  const StartArgs Args = *static_cast<StartArgs*>(Raw);
  delete static_cast<StartArgs*>(Raw);
  Args.Entry(Args.Argument);
  return nullptr;
}

} // namespace

void Monitor::Create() {
  static_assert(sizeof(MonitorParts) <= sizeof Storage);
  pthread_mutex_init(&Parts(Storage).Mutex, nullptr);
  // Timed waits count on the monotonic clock, which a change of the system time leaves alone.
  pthread_condattr_t Attributes;
  pthread_condattr_init(&Attributes);
  pthread_condattr_setclock(&Attributes, CLOCK_MONOTONIC);
  pthread_cond_init(&Parts(Storage).Condition, &Attributes);
  pthread_condattr_destroy(&Attributes);
}

void Monitor::Enter() {
  pthread_mutex_lock(&Parts(Storage).Mutex);
}
void Monitor::Leave() {
  pthread_mutex_unlock(&Parts(Storage).Mutex);
}
void Monitor::Wait() {
  // The mutex is released while waiting and held again on return; wakeups can be spurious, so
  // callers recheck their condition in a loop.
  pthread_cond_wait(&Parts(Storage).Condition, &Parts(Storage).Mutex);
}
void Monitor::WaitFor(uint32_t Milliseconds) {
  timespec Until;
  clock_gettime(CLOCK_MONOTONIC, &Until);
  // pthread_cond_timedwait rejects a tv_nsec of 1000000000 or more, so whole seconds are carried:
  // 900000000 ns plus 250 ms gives 1 s and 150000000 ns.
  const uint64_t Nanoseconds = uint64_t(Until.tv_nsec) + uint64_t(Milliseconds) * 1000000u;
  Until.tv_sec += time_t(Nanoseconds / 1000000000u);
  Until.tv_nsec = long(Nanoseconds % 1000000000u);
  pthread_cond_timedwait(&Parts(Storage).Condition, &Parts(Storage).Mutex, &Until);
}
void Monitor::WakeAll() {
  pthread_cond_broadcast(&Parts(Storage).Condition);
}

uint64_t CurrentThreadId() {
  return uint64_t(pthread_self());
}

uint32_t ProcessorCount() {
  const long Count = sysconf(_SC_NPROCESSORS_ONLN);
  return Count > 0 ? uint32_t(Count) : 1;
}

bool StartThread(void (*Entry)(void*), void* Argument) {
  auto* Args = new (std::nothrow) StartArgs{Entry, Argument};
  if (Args == nullptr) return false;
  // The new thread inherits the mask: with every signal blocked there, an interrupt always
  // reaches the thread that runs the run (and interrupts its reads of the terminal).
  sigset_t All, Previous;
  sigfillset(&All);
  pthread_sigmask(SIG_SETMASK, &All, &Previous);
  pthread_attr_t Attributes;
  pthread_attr_init(&Attributes);
  pthread_attr_setdetachstate(&Attributes, PTHREAD_CREATE_DETACHED);
  pthread_t Thread;
  const bool Started = pthread_create(&Thread, &Attributes, ThreadMain, Args) == 0;
  pthread_attr_destroy(&Attributes);
  pthread_sigmask(SIG_SETMASK, &Previous, nullptr);
  // ThreadMain never ran, so the record is still owned here.
  if (!Started) delete Args;
  return Started;
}
