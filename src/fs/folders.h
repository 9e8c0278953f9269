#pragma once
// Folder creation, folder times and full-path lookup.

#include "base/bounded_string.h"
#include "fs/file_time.h"

#include <cstddef>
#include <cstdint>

enum CreateFolderResult : uint32_t {
  FOLDER_CREATED = 0,
  FOLDER_FAILED = 1,
  FOLDER_PARENT_MISSING = 2,
};

// Creates one folder and gives it Attributes. Reports nothing.
[[nodiscard]] CreateFolderResult CreateFolder(const char* Name, const WideChar* NameW,
                                              uint32_t Attributes);
// Creates every folder named by a prefix of the path that ends before a backslash, and the
// whole path too unless SkipLast (the last component is a file name) or it ends in a
// separator. Works on the wide path when one is given. Failures are ignored.
void CreateFolderPath(const char* Path, const WideChar* PathW, bool SkipLast);
// Sets the times of a folder (null or unset times are left alone); a read-only folder is
// made writable for the call and read-only again afterwards.
void SetFolderTimes(const char* Name, const TimeValue* Modified, const TimeValue* Created,
                    const TimeValue* Accessed);
// The full path of Name into Out (PATH_CAPACITY bytes; Out may be Name). When the system
// fails, or the full path does not fit, Out receives Name. On Linux the result has the core's
// backslashes.
void GetFullPath(const char* Name, char* Out);
