#pragma once
// Key material must be zero however the run ends. Destructors wipe what they own, but
// TerminateRun ends the process without running them, so every object that holds a password
// or a key also links a WipeOnExit node, and WipeCryptSecrets wipes every live one together
// with the key cache. TerminateRun calls it through the hook that the first node registers;
// the normal end of a run calls it directly.

#include <cstddef>

class WipeOnExit {
public:
  // Data and Size: the bytes to wipe at the exit; the owner wipes them in its destructor.
  WipeOnExit(void* Data, size_t Size);
  ~WipeOnExit();
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;

private:
  friend void WipeCryptSecrets();
  void* Data;
  size_t Size;
  WipeOnExit* Previous;
  WipeOnExit* Next;
};

// Fills the key cache and the memory of every live WipeOnExit node with zeros.
void WipeCryptSecrets();

// Makes sure TerminateRun calls WipeCryptSecrets.
void RegisterCryptWipe();
