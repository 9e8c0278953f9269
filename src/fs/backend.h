#pragma once
// What the portable parts of fs/ need from the platform twins (fs/win32, fs/posix). Not for
// use outside fs/.

#include "base/bounded_string.h"
#include "fs/file.h"
#include "fs/file_time.h"
#include "fs/finder.h"

#include <cstdint>

// The narrow and wide name one system call gets. The narrow name is never null: when none (or
// an empty one) is given, it is the narrow form of the wide name. The wide name is null when
// none or an empty one is given.
class NameArgs {
public:
  // False when a name does not fit the path buffers (the call is then refused), or when
  // there is no name at all.
  [[nodiscard]] bool Prepare(const char* Name, const WideChar* NameW);

  const char* Narrow = nullptr;
  const WideChar* Wide = nullptr;

private:
  PathBuffer Converted;
};

// The system side of FileObject. Names are already checked by NameArgs.
[[nodiscard]] FileHandle OsOpenFile(const NameArgs& Names, bool Update, bool ShareWrite);
[[nodiscard]] FileHandle OsCreateFile(const NameArgs& Names);
[[nodiscard]] bool OsCloseFile(FileHandle Handle);
[[nodiscard]] bool OsReadFile(FileHandle Handle, void* Buffer, uint32_t Size, uint32_t& Read);
// Writes the whole block; on failure Written says how much of it reached the file.
[[nodiscard]] bool OsWriteFile(FileHandle Handle, const void* Data, uint32_t Size,
                               uint32_t& Written);
[[nodiscard]] bool OsSeekFile(FileHandle Handle, int64_t Offset, SeekMethod Method);
[[nodiscard]] bool OsTellFile(FileHandle Handle, int64_t& Position);
[[nodiscard]] bool OsTruncateFile(FileHandle Handle);
void OsSetFileTimes(FileHandle Handle, const FileTime* Modified, const FileTime* Created,
                    const FileTime* Accessed);
[[nodiscard]] bool OsIsCharOrPipe(FileHandle Handle);

// The last step of FindRaw on both platforms: the local write time and, for a name of
// printable ASCII only, an empty FullNameW.
void CompleteFoundFile(FoundFile& Out, bool WideIsPrimary);
