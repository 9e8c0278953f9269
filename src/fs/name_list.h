#pragma once
// NameList: narrow strings packed back to back, with optional wide twins and a read cursor.
// It holds the file masks and the archive names of an extraction.

#include "base/dyn_array.h"
#include "base/wide.h"

#include <cstddef>
#include <cstdint>

class NameList {
public:
  // Appends the string and, when Wide is non-null and non-empty, its wide twin. Returns the
  // offset of the narrow string.
  size_t AddString(const char* Narrow, const WideChar* Wide);
  size_t AddNarrow(const char* Narrow) { return AddString(Narrow, nullptr); }
  void Rewind();
  // The next string and its wide twin (null when it has none); false at the end.
  [[nodiscard]] bool GetString(const char*& Narrow, const WideChar*& Wide);
  // The next narrow string, or null at the end.
  [[nodiscard]] const char* GetNextNarrow();
  // Copies the next string (at most Size - 1 characters and a terminator) and, when WideBuffer
  // is given, its wide twin (empty when none). False when Narrow is null or at the end.
  [[nodiscard]] bool CopyNext(char* Narrow, WideChar* WideBuffer, size_t Size);
  [[nodiscard]] size_t ItemCount() const { return Count; }
  void ClearList();

private:
  DynArray<char> Strings;
  DynArray<WideChar> WideStrings;
  DynArray<uint32_t> TwinOffsets;
  size_t Count = 0;
  size_t Cursor = 0;
  size_t WideCursor = 0;
  size_t TwinIndex = 0;
};
