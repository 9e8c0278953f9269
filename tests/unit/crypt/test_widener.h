#pragma once
// Narrow-to-UTF-16 conversions for the crypt tests, which cannot use fs/charset: bytes as
// Latin-1 units, and a counting form that shows when a key was derived rather than cached.

#include "base/wide.h"

#include <cstddef>

inline int WidenCalls = 0;

inline bool WidenLatin1(const char* Narrow, WideChar* Wide, size_t Capacity) {
  WidenCalls++;
  size_t I = 0;
  for (; I + 1 < Capacity && Narrow[I] != 0; I++)
    Wide[I] = WideChar(static_cast<unsigned char>(Narrow[I]));
  if (Capacity != 0) Wide[I] = 0;
  return Narrow[I] == 0;
}
