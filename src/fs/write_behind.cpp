#include "fs/write_behind.h"

#include "base/heap.h"
#include "base/report.h"
#include "base/system.h"
#include "base/thread.h"
#include "fs/backend.h"
#include "fs/file.h"

#include <algorithm>
#include <cstring>

namespace {

// Four slots of 256 KB keep the thread busy while the decoder delivers its next part (it
// delivers at least every 256 KB) and cost 1 MB once.
constexpr uint32_t SLOT_SIZE = 256 * 1024;
constexpr uint32_t SLOT_COUNT = 4;

struct Slot {
  uint8_t* Data;
  uint32_t Size;
};

// Guarded by Lock, except each slot's bytes: the caller fills a slot before it counts as
// queued, the thread reads it only while it does.
struct WriterState {
  Monitor Lock;
  bool Started = false;
  Slot Slots[SLOT_COUNT] = {};
  uint32_t First = 0;  // the oldest queued slot
  uint32_t Queued = 0; // slots filled and not yet written
  FileObject* Owner = nullptr;
  FileHandle Handle = INVALID_FILE_HANDLE;
  bool Busy = false; // the thread is in a system write of slot First
  // The write of slot First failed; the thread waits until the caller has dealt with it.
  bool Failed = false;
  uint32_t FailedWritten = 0;
  uint32_t FailedError = 0;
};

WriterState State;

void WriterMain(void*) {
  State.Lock.Enter();
  for (;;) {
    while (State.Queued == 0 || State.Failed)
      State.Lock.Wait();
    const Slot& Next = State.Slots[State.First];
    const FileHandle Handle = State.Handle;
    State.Busy = true;
    State.Lock.Leave();
    uint32_t Written = 0;
    const bool Success = OsWriteFile(Handle, Next.Data, Next.Size, Written);
    const uint32_t Error = Success ? 0 : GetLastErrorValue();
    State.Lock.Enter();
    State.Busy = false;
    if (Success) {
      State.First = (State.First + 1) % SLOT_COUNT;
      State.Queued--;
    } else {
      State.Failed = true;
      State.FailedWritten = Written;
      State.FailedError = Error;
    }
    State.Lock.WakeAll();
  }
}

// With the lock held, and held again on return: the failed block is asked about and written
// again here, as FileObject::Write does, while the thread waits.
void ResolveFailure(FileObject& File) {
  const Slot Failed = State.Slots[State.First];
  const uint32_t Written = State.FailedWritten;
  const uint32_t Error = State.FailedError;
  State.Lock.Leave();
  // What follows is a direct write: its own calls on the file (the seek back of a retry that
  // fails again) must not wait for the queue it is resolving. A Cancel never comes back, and
  // the run's end then closes the file without waiting for the queue either.
  File.WriteBehind = false;
  if (File.ReportErrors) {
    SetLastErrorValue(Error);
    if (!AskRetryWrite(File.Path)) ReportWriteError(File.Path);
    // The whole block is written again from where it started.
    int64_t Position = 0;
    if (Written > 0 && Written < Failed.Size &&
        (!OsTellFile(File.Handle, Position) ||
         !OsSeekFile(File.Handle, Position - int64_t(Written), SEEK_FROM_BEGIN)))
      ReportSeekError(File.Path);
    File.WriteThrough(Failed.Data, Failed.Size);
  }
  File.WriteBehind = true;
  State.Lock.Enter();
  State.Failed = false;
  State.First = (State.First + 1) % SLOT_COUNT;
  State.Queued--;
  State.Lock.WakeAll();
}

// Lock held. Returns once fewer than Limit slots are queued.
void WaitForQueueBelow(FileObject& File, uint32_t Limit) {
  for (;;) {
    if (State.Failed)
      ResolveFailure(File);
    else if (State.Queued < Limit)
      return;
    else
      State.Lock.Wait();
  }
}

} // namespace

bool StartWriteBehindThread() {
  if (State.Started) return true;
  auto* Memory = static_cast<uint8_t*>(AllocateMemory(size_t(SLOT_SIZE) * SLOT_COUNT));
  if (Memory == nullptr) return false;
  State.Lock.Create();
  for (uint32_t I = 0; I < SLOT_COUNT; I++)
    State.Slots[I].Data = Memory + size_t(I) * SLOT_SIZE;
  if (!StartThread(WriterMain, nullptr)) {
    FreeMemory(Memory);
    return false;
  }
  State.Started = true;
  return true;
}

void QueueWrite(FileObject& File, const void* Data, uint32_t Size) {
  if (State.Owner != &File) {
    if (State.Owner != nullptr) FinishQueuedWrites(*State.Owner);
    State.Owner = &File;
  }
  const auto* Bytes = static_cast<const uint8_t*>(Data);
  State.Lock.Enter();
  State.Handle = File.Handle;
  while (Size > 0) {
    WaitForQueueBelow(File, SLOT_COUNT);
    Slot& Free = State.Slots[(State.First + State.Queued) % SLOT_COUNT];
    State.Lock.Leave();
    Free.Size = std::min(Size, SLOT_SIZE);
    std::memcpy(Free.Data, Bytes, Free.Size);
    Bytes += Free.Size;
    Size -= Free.Size;
    State.Lock.Enter();
    State.Queued++;
    State.Lock.WakeAll();
  }
  State.Lock.Leave();
}

void FinishQueuedWrites(FileObject& File) {
  if (State.Owner != &File) return;
  State.Lock.Enter();
  WaitForQueueBelow(File, 1);
  State.Lock.Leave();
  State.Owner = nullptr;
}

void DropQueuedWrites(FileObject& File) {
  if (State.Owner != &File) return;
  State.Lock.Enter();
  while (State.Busy)
    State.Lock.Wait();
  State.Queued = 0;
  State.Failed = false;
  State.Lock.Leave();
  State.Owner = nullptr;
}
