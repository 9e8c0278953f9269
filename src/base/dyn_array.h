#pragma once
// A growable array of trivially copyable elements (data, count, capacity). Growing past the
// capacity sets it to Capacity + Capacity / 4 + 32, or to what is needed if that is more.
// An allocation failure ends the run through ReportMemoryError.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "base/heap.h"
#include "base/report.h"

template <typename T> class DynArray {
  static_assert(std::is_trivially_copyable_v<T>, "DynArray moves its elements with memcpy");

public:
  DynArray() = default;
  DynArray(const DynArray&) = delete;
  DynArray& operator=(const DynArray&) = delete;
  ~DynArray() { FreeMemory(Data); }

  // Adds Extra elements at the end (their values are undefined).
  void Add(size_t Extra) {
    const size_t Needed = Count + Extra;
    if (Needed > Capacity)
      Reserve(Needed);
    Count = Needed;
  }
  void Push(const T& Value) {
    Add(1);
    Data[Count - 1] = Value;
  }
  void Append(const T* Values, size_t N) {
    const size_t Start = Count;
    Add(N);
    if (N != 0)
      std::memcpy(Data + Start, Values, N * sizeof(T));
  }
  // Sets the count; grows by the growth rule when needed.
  void Resize(size_t NewCount) {
    if (NewCount > Capacity)
      Reserve(NewCount);
    Count = NewCount;
  }
  void Clear() { Count = 0; }
  // Frees the memory.
  void Reset() {
    FreeMemory(Data);
    Data = nullptr;
    Count = Capacity = 0;
  }

  T& operator[](size_t I) { return Data[I]; }
  const T& operator[](size_t I) const { return Data[I]; }
  T* Begin() { return Data; }
  const T* Begin() const { return Data; }
  size_t Size() const { return Count; }
  size_t AllocatedCount() const { return Capacity; }

private:
  void Reserve(size_t Needed) {
    size_t NewCapacity = Capacity + Capacity / 4 + 32;
    if (NewCapacity < Needed)
      NewCapacity = Needed;
    if (NewCapacity > SIZE_MAX / sizeof(T))
      ReportMemoryError();
    T* NewData = static_cast<T*>(ReallocateMemory(Data, NewCapacity * sizeof(T)));
    if (NewData == nullptr)
      ReportMemoryError();
    Data = NewData;
    Capacity = NewCapacity;
  }

  T* Data = nullptr;
  size_t Count = 0;
  size_t Capacity = 0;
};
