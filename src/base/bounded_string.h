#pragma once
// Fixed-size, always terminated string buffers. The system's behaviour depends on its buffer
// sizes (1024-unit paths, 4095-character script lines, 255-character messages); these keep
// the sizes and cut instead of overflowing.

#include <concepts>
#include <cstddef>

#include "base/wide.h"

// Copies at most Capacity - 1 units of Source and terminates. Returns false when it had to cut.
template <typename Char> bool CopyBounded(Char* Dest, size_t Capacity, const Char* Source) {
  if (Capacity == 0)
    return false;
  size_t I = 0;
  for (; I + 1 < Capacity && Source[I] != 0; I++)
    Dest[I] = Source[I];
  Dest[I] = 0;
  return Source[I] == 0;
}

// Appends Source to the terminated Dest; cuts at the capacity. Returns false when it had to cut.
template <typename Char> bool AppendBounded(Char* Dest, size_t Capacity, const Char* Source) {
  size_t Length = 0;
  while (Length < Capacity && Dest[Length] != 0)
    Length++;
  if (Length >= Capacity)
    return false;
  return CopyBounded(Dest + Length, Capacity - Length, Source);
}

template <typename Char> size_t BoundedLength(const Char* S, size_t Capacity) {
  size_t N = 0;
  while (N < Capacity && S[N] != 0)
    N++;
  return N;
}

// A terminated buffer of N units (N - 1 characters and the terminator).
template <typename Char, size_t N> class BoundedString {
public:
  static constexpr size_t CAPACITY = N;

  BoundedString() { Text[0] = 0; }
  explicit BoundedString(const Char* Source) { Assign(Source); }

  bool Assign(const Char* Source) { return CopyBounded(Text, N, Source); }
  bool Append(const Char* Source) { return AppendBounded(Text, N, Source); }
  bool Append(Char C) {
    const size_t L = Length();
    if (L + 1 >= N)
      return false;
    Text[L] = C;
    Text[L + 1] = 0;
    return true;
  }
  void Clear() { Text[0] = 0; }
  // Cuts the text to at most NewLength units.
  void Truncate(size_t NewLength) {
    if (NewLength < N && NewLength < Length())
      Text[NewLength] = 0;
  }
  size_t Length() const { return BoundedLength(Text, N); }
  bool Empty() const { return Text[0] == 0; }

  Char* Data() { return Text; }
  const Char* Data() const { return Text; }
  operator const Char*() const { return Text; }
  // Any integer type: an exact match, so an int index is not ambiguous with the built-in
  // subscript through the conversion above where size_t is unsigned int (32-bit targets).
  template <std::integral Index> Char& operator[](Index I) { return Text[I]; }
  template <std::integral Index> const Char& operator[](Index I) const { return Text[I]; }

private:
  Char Text[N];
};

// Paths are held in buffers of 1024 characters or units.
constexpr size_t PATH_CAPACITY = 1024;
using PathBuffer = BoundedString<char, PATH_CAPACITY>;
using WidePathBuffer = BoundedString<WideChar, PATH_CAPACITY>;
