// Attributes on Linux: the Windows values mapped onto the permission bits.
#include "fs/file_attributes.h"

#include "fs/posix/system_path.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t WRITE_BITS = S_IWUSR | S_IWGRP | S_IWOTH;

// Asked each time: the process may change it (one thread, so reading it back is safe).
mode_t ProcessUmask() {
  const mode_t Mask = umask(022);
  umask(Mask);
  return Mask;
}

// stat, or lstat for a link whose target is gone (the link itself exists).
bool StatName(const char* Path, struct stat& Info) {
  return stat(Path, &Info) == 0 || lstat(Path, &Info) == 0;
}

} // namespace

uint32_t ReadAttributes(const char* Name, const WideChar* NameW) {
  SystemPath Path;
  struct stat Info;
  if (!Path.Prepare(Name, NameW) || !StatName(Path, Info)) return INVALID_ATTRIBUTES;
  if (S_ISDIR(Info.st_mode))
    return ATTRIBUTE_DIRECTORY | ((Info.st_mode & WRITE_BITS) == 0 ? ATTRIBUTE_READONLY : 0);
  return ATTRIBUTE_ARCHIVE | ((Info.st_mode & WRITE_BITS) == 0 ? ATTRIBUTE_READONLY : 0);
}

bool WriteAttributes(const char* Name, const WideChar* NameW, uint32_t Attributes) {
  SystemPath Path;
  struct stat Info;
  if (!Path.Prepare(Name, NameW) || stat(Path, &Info) != 0) return false;
  // A folder without write bits could not receive its files; Windows folders keep the
  // attribute without that effect, so folders keep their bits here.
  if (S_ISDIR(Info.st_mode)) return true;
  const mode_t Mode = Info.st_mode & 07777;
  const mode_t NewMode = (Attributes & ATTRIBUTE_READONLY) != 0
                             ? Mode & ~WRITE_BITS
                             : Mode | (S_IWUSR | (WRITE_BITS & ~ProcessUmask()));
  return NewMode == Mode || chmod(Path, NewMode) == 0;
}

bool WriteUnixPermissions(const char* Name, const WideChar* NameW, uint32_t Mode) {
  SystemPath Path;
  return Path.Prepare(Name, NameW) && chmod(Path, mode_t(Mode & 0777) & ~ProcessUmask()) == 0;
}

bool RemoveFile(const char* Name, const WideChar* NameW) {
  SystemPath Path;
  return Path.Prepare(Name, NameW) && unlink(Path) == 0;
}

bool RenameFile(const char* From, const WideChar* FromW, const char* To, const WideChar* ToW) {
  SystemPath FromPath;
  SystemPath ToPath;
  if (!FromPath.Prepare(From, FromW) || !ToPath.Prepare(To, ToW)) return false;
  if (renameat2(AT_FDCWD, FromPath, AT_FDCWD, ToPath, RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without RENAME_NOREPLACE: the check and the rename are not one step there.
  struct stat Info;
  return lstat(ToPath, &Info) != 0 && errno == ENOENT && rename(FromPath, ToPath) == 0;
}
