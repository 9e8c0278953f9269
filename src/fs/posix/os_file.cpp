// FileObject's system side on Linux: descriptors through the swappable SystemCalls table.
#include "fs/backend.h"
#include "fs/posix/system_calls.h"
#include "fs/posix/system_path.h"
#include "fs/posix/system_time.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int Fd(FileHandle Handle) {
  return int(Handle);
}

} // namespace

FileHandle OsOpenFile(const NameArgs& Names, bool Update, bool /*ShareWrite*/) {
  char Path[PATH_CAPACITY];
  if (!ToSystemPath(Names.Narrow, Path, sizeof Path)) return INVALID_FILE_HANDLE;
  const int Descriptor = ActiveSystemCalls->Open(Path, (Update ? O_RDWR : O_RDONLY) | O_CLOEXEC, 0);
  if (Descriptor < 0) return INVALID_FILE_HANDLE;
  // A folder opens on Linux; on Windows it does not, and nothing here reads one.
  struct stat Info;
  if (fstat(Descriptor, &Info) != 0 || S_ISDIR(Info.st_mode)) {
    ActiveSystemCalls->Close(Descriptor);
    errno = EISDIR;
    return INVALID_FILE_HANDLE;
  }
  (void)posix_fadvise(Descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
  return Descriptor;
}

FileHandle OsCreateFile(const NameArgs& Names) {
  char Path[PATH_CAPACITY];
  if (!ToSystemPath(Names.Narrow, Path, sizeof Path)) return INVALID_FILE_HANDLE;
  // A symbolic link planted under the output's name is not written through.
  const int Descriptor =
      ActiveSystemCalls->Open(Path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  return Descriptor < 0 ? INVALID_FILE_HANDLE : Descriptor;
}

bool OsCloseFile(FileHandle Handle) {
  return ActiveSystemCalls->Close(Fd(Handle)) == 0;
}

bool OsReadFile(FileHandle Handle, void* Buffer, uint32_t Size, uint32_t& Read) {
  Read = 0;
  for (;;) {
    const ssize_t Count = ActiveSystemCalls->Read(Fd(Handle), Buffer, Size);
    if (Count >= 0) {
      Read = uint32_t(Count);
      return true;
    }
    if (errno != EINTR) return false;
  }
}

bool OsWriteFile(FileHandle Handle, const void* Data, uint32_t Size, uint32_t& Written) {
  // One call for the whole block, as WriteFile takes it: short writes are continued here.
  const char* P = static_cast<const char*>(Data);
  Written = 0;
  while (Written < Size) {
    const ssize_t Count = ActiveSystemCalls->Write(Fd(Handle), P + Written, Size - Written);
    if (Count > 0)
      Written += uint32_t(Count);
    else if (Count == 0 || errno != EINTR)
      return false;
  }
  return true;
}

bool OsSeekFile(FileHandle Handle, int64_t Offset, SeekMethod Method) {
  static constexpr int WHENCE[3] = {SEEK_SET, SEEK_CUR, SEEK_END};
  return Method <= SEEK_FROM_END &&
         ActiveSystemCalls->Seek(Fd(Handle), off_t(Offset), WHENCE[Method]) != -1;
}

bool OsTellFile(FileHandle Handle, int64_t& Position) {
  const off_t Current = ActiveSystemCalls->Seek(Fd(Handle), 0, SEEK_CUR);
  if (Current == -1) return false;
  Position = Current;
  return true;
}

bool OsTruncateFile(FileHandle Handle) {
  const off_t Current = ActiveSystemCalls->Seek(Fd(Handle), 0, SEEK_CUR);
  return Current != -1 && ActiveSystemCalls->Truncate(Fd(Handle), Current) == 0;
}

void OsSetFileTimes(FileHandle Handle, const FileTime* Modified, const FileTime* /*Created*/,
                    const FileTime* Accessed) {
  // Linux keeps no creation time that a program may set.
  if (Modified == nullptr && Accessed == nullptr) return;
  const timespec Times[2] = {ToTimespecOrOmit(Accessed), ToTimespecOrOmit(Modified)};
  (void)futimens(Fd(Handle), Times);
}

bool OsIsCharOrPipe(FileHandle Handle) {
  struct stat Info;
  return fstat(Fd(Handle), &Info) == 0 &&
         (S_ISCHR(Info.st_mode) || S_ISFIFO(Info.st_mode) || S_ISSOCK(Info.st_mode));
}
