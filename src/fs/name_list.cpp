/*
 * Keeps strings in insertion order and reads them back through a forward cursor. AddString records
 * the narrow offset of a string that has a wide twin, and GetString uses these offsets to pair the
 * two again. Reads go through GetString, so the narrow and wide cursors stay in step.
 */
#include "fs/name_list.h"

#include "base/bounded_string.h"
#include "fs/charset.h"

#include <cstring>

size_t NameList::AddString(const char* Narrow, const WideChar* Wide) {
  const size_t Offset = Strings.Size();
  Strings.Append(Narrow, std::strlen(Narrow) + 1);
  if (Wide != nullptr && Wide[0] != 0) {
    TwinOffsets.Push(uint32_t(Offset));
    WideStrings.Append(Wide, WideLength(Wide) + 1);
  }
  Count++;
  return Offset;
}

void NameList::Rewind() {
  Cursor = WideCursor = TwinIndex = 0;
}

bool NameList::GetString(const char*& Narrow, const WideChar*& Wide) {
  Narrow = nullptr;
  Wide = nullptr;
  if (Cursor >= Strings.Size()) return false;
  Narrow = &Strings[Cursor];
  // Offsets were pushed in rising order, so testing the next one is enough: after "a" without a
  // twin and "bc" with one, TwinOffsets holds 2, which matches on the second read.
  if (TwinIndex < TwinOffsets.Size() && TwinOffsets[TwinIndex] == Cursor) {
    Wide = &WideStrings[WideCursor];
    WideCursor += WideLength(Wide) + 1;
    TwinIndex++;
  }
  Cursor += std::strlen(Narrow) + 1;
  return true;
}

const char* NameList::GetNextNarrow() {
  const char* Narrow;
  const WideChar* Wide;
  return GetString(Narrow, Wide) ? Narrow : nullptr;
}

bool NameList::CopyNext(char* Narrow, WideChar* WideBuffer, size_t Size) {
  const char* NextNarrow;
  const WideChar* NextWide;
  // Null is tested first, so a refused call does not consume a string.
  if (Narrow == nullptr || !GetString(NextNarrow, NextWide)) return false;
  CopyBounded(Narrow, Size, NextNarrow);
  if (WideBuffer != nullptr) CopyBounded(WideBuffer, Size, EmptyIfNullW(NextWide));
  return true;
}

void NameList::ClearList() {
  Strings.Reset();
  WideStrings.Reset();
  TwinOffsets.Reset();
  Count = 0;
  Rewind();
}
