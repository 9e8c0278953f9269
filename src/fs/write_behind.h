#pragma once
// Write-behind for FileObject (see FileObject::StartWriteBehind): Write copies its block into
// one of a few slots and a background thread writes the slots in order, so that the caller
// goes on (decoding the next block) while the system takes the data. One file at a time: a
// file that queues while another has queued blocks first finishes the other's.
//
// Everything that reports stays on the caller's thread. A failed write keeps its slot and the
// thread stops; the caller's next call on the file asks about it as a direct write does
// (Retry writes the block again from where it started, Cancel ends the run), and the thread
// then goes on with the blocks after it.

#include <cstdint>

class FileObject;

// Starts the thread on first use. False when it cannot be started: writes stay direct.
[[nodiscard]] bool StartWriteBehindThread();
// Copies Data into the queue for File, waiting for free slots.
void QueueWrite(FileObject& File, const void* Data, uint32_t Size);
// Returns once every block File queued is written, asking about failures as they come.
void FinishQueuedWrites(FileObject& File);
// Waits for a write in progress and drops File's other queued blocks: for a file that is
// about to be removed.
void DropQueuedWrites(FileObject& File);
