// The filter layer's side of the Unpacker: filter records and the window flush, both carried
// out by the FilterSet.

#include "unpack/unpacker.h"

bool Unpacker::ReadFilterRecord() {
  if (!Filters.ReadFilterRecord(In, FilterAccess, WindowPos, FlushedPos))
    return Fail(UNPACK_END_FILTER);
  return true;
}

bool Unpacker::ReadFilterRecordPpm() {
  if (!Filters.ReadFilterRecordPpm([this] { return Ppm.DecodePpmSymbol(); }, WindowPos, FlushedPos))
    return Fail(UNPACK_END_FILTER);
  return true;
}

void Unpacker::ReserveFilterMemory() {
  Filters.ReserveVmMemory();
}

void Unpacker::ClearFilters() {
  Filters.ClearFilters();
}

void Unpacker::FlushWindow() {
  Filters.FlushWindow(Window.Data, WindowPos, FlushedPos, FilterAccess);
}

// Filtered blocks are delivered whole, not limited to the entry's size.
void Unpacker::FilterLink::WriteFilteredBlock(const uint8_t* Data, uint32_t Size) {
  if (Size != 0) Owner.Io->WriteUnpacked(Data, Size);
  Owner.WrittenSize += Size;
}
