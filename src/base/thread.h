#pragma once
// The little threading the module uses: a background thread and a monitor (a lock with one
// condition) to hand it work. The module's own work stays on the thread that runs the run:
// a background thread never reports, asks or ends the run.

#include <cstdint>

class Monitor {
public:
  Monitor() = default;
  Monitor(const Monitor&) = delete;
  Monitor& operator=(const Monitor&) = delete;

  // Before any other call; never undone (monitors live as long as the process).
  void Create();
  void Enter();
  void Leave();
  // Leaves, sleeps until a WakeAll, enters again. May also wake without one: callers loop.
  void Wait();
  // As Wait, but wakes after Milliseconds at the latest.
  void WaitFor(uint32_t Milliseconds);
  void WakeAll();

private:
  // The system's lock and condition (a pthread mutex and condition, or an SRW lock and a
  // condition variable).
  alignas(16) unsigned char Storage[128] = {};
};

// The calling thread's identity, unique among the live threads of the process.
[[nodiscard]] uint64_t CurrentThreadId();

// The processors the system runs this process on (at least 1).
[[nodiscard]] uint32_t ProcessorCount();

// Runs Entry(Argument) on a new thread that is never joined; it ends with the process. The
// thread takes no signals. False when no thread could be started.
[[nodiscard]] bool StartThread(void (*Entry)(void*), void* Argument);
