// The filter layer's side of the Unpacker: filter records and the window flush.
//
// This build has no filter layer: a filter record ends the entry, and the flush delivers the
// produced bytes as they are.

#include "unpack/unpacker.h"

bool Unpacker::ReadFilterRecord() { return Fail(UNPACK_END_FILTER); }

bool Unpacker::ReadFilterRecordPpm() { return Fail(UNPACK_END_FILTER); }

void Unpacker::ClearFilters() {}

void Unpacker::FlushWindow() {
  WriteWindowArea(FlushedPos, WindowPos);
  FlushedPos = WindowPos;
}
