#pragma once
// Wide text is UTF-16 in char16_t everywhere in the core; the Windows backends cast it to
// wchar_t at the system boundary.

#include <cstddef>

using WideChar = char16_t;

// Length of a terminated wide string.
inline size_t WideLength(const WideChar* S) {
  size_t N = 0;
  while (S[N] != 0)
    N++;
  return N;
}
