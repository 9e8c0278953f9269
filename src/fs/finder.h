#pragma once
// Enumeration of the files that match a mask, and the lookup of one file. The finder reports
// nothing: a failure to start or continue looks like the end of the enumeration.

#include "base/bounded_string.h"
#include "fs/file.h"
#include "fs/file_time.h"

#include <cstdint>

struct FoundFile {
  // The folder part of the mask followed by the found name.
  PathBuffer FullName;
  // The same in UTF-16; empty when every unit is printable 7-bit ASCII (0x20 to 0x7F), so
  // that callers then use FullName alone.
  WidePathBuffer FullNameW;
  uint64_t FileSize = 0;
  uint32_t Attributes = 0;
  bool IsFolder = false;
  // Last write time, local.
  TimeValue WriteTime;
  // The 8.3 alternate name; empty when the file system gives none (always on Linux).
  PathBuffer AltName;
  // UTC, as the system gave them.
  FileTime CreateFileTime = 0;
  FileTime AccessFileTime = 0;
  FileTime WriteFileTime = 0;
};

// A find handle (INVALID_FILE_HANDLE when there is none).
using FindHandle = FileHandle;

// One step of an enumeration: the first match when Handle is invalid, else the next one.
// Returns the handle to continue with, invalid when there is nothing more (the handle given is
// then already closed). A match whose full name does not fit the path buffers is skipped.
[[nodiscard]] FindHandle FindRaw(FindHandle Handle, const char* Mask, const WideChar* MaskW,
                                 FoundFile& Out);
void CloseFind(FindHandle Handle);

// Serves one mask; "." and ".." are never returned.
class FileFinder {
public:
  FileFinder() = default;
  FileFinder(const FileFinder&) = delete;
  FileFinder& operator=(const FileFinder&) = delete;
  ~FileFinder();

  void SetPattern(const char* Mask);
  [[nodiscard]] bool NextMatch(FoundFile& Out);

private:
  PathBuffer Mask;
  WidePathBuffer MaskW;
  bool FirstCall = true;
  FindHandle Handle = INVALID_FILE_HANDLE;
};

// Finds one file by name; false for names with wildcards.
[[nodiscard]] bool LookupFile(const char* Name, const WideChar* NameW, FoundFile& Out);
