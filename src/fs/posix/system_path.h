#pragma once
// The core keeps "\" as its separator; the system gets "/". Names from the system come back
// with "\" (a Linux name that contains a "\" cannot be held by the core).

#include "fs/backend.h"

#include <cstddef>

// The system form of a core name. False when it does not fit Capacity.
[[nodiscard]] bool ToSystemPath(const char* Name, char* Out, size_t Capacity);
// The system form of the name NameArgs chose.
class SystemPath {
public:
  [[nodiscard]] bool Prepare(const char* Name, const WideChar* NameW);
  operator const char*() const { return Text; }

private:
  char Text[PATH_CAPACITY];
};
// Turns a system name into the core form in place.
void ToCorePath(char* Path);
