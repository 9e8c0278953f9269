// Deletion on Linux. Folders are walked through descriptors opened without following links,
// so a link anywhere in the tree (or one swapped in while it is walked) is only ever unlinked.
#include "driver/posix/xdg_folders.h"
#include "driver/shell_commands.h"
#include "fs/path.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Deeper trees are not removed: the walk keeps one open folder per level.
constexpr int MAX_DEPTH = 256;
// Entries removed during a scan may hide others from it; a folder is scanned again while that
// helps.
constexpr int MAX_SCANS = 4;

[[nodiscard]] bool RemoveAt(int Parent, const char* Name, int Depth);

// Empties the folder open as Fd (which the call takes over).
[[nodiscard]] bool EmptyFolder(int Fd, int Depth) {
  DIR* Folder = fdopendir(Fd);
  if (Folder == nullptr) {
    close(Fd);
    return false;
  }
  bool Empty = false;
  for (int Scan = 0; Scan < MAX_SCANS && !Empty; Scan++) {
    rewinddir(Folder);
    Empty = true;
    while (const dirent* Entry = readdir(Folder)) {
      if (std::strcmp(Entry->d_name, ".") == 0 || std::strcmp(Entry->d_name, "..") == 0) continue;
      if (!RemoveAt(dirfd(Folder), Entry->d_name, Depth + 1)) Empty = false;
    }
  }
  closedir(Folder);
  return Empty;
}

bool RemoveAt(int Parent, const char* Name, int Depth) {
  struct stat Info;
  if (fstatat(Parent, Name, &Info, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (!S_ISDIR(Info.st_mode)) return unlinkat(Parent, Name, 0) == 0 || errno == ENOENT;
  if (Depth > MAX_DEPTH) return false;
  // A folder we may not list or change is opened up first (it is ours to delete).
  if ((Info.st_mode & S_IRWXU) != S_IRWXU)
    (void)fchmodat(Parent, Name, (Info.st_mode & 07777) | S_IRWXU, AT_SYMLINK_NOFOLLOW);
  const int Fd = openat(Parent, Name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (Fd < 0) return false;
  const bool Emptied = EmptyFolder(Fd, Depth);
  return (unlinkat(Parent, Name, AT_REMOVEDIR) == 0 || errno == ENOENT) && Emptied;
}

} // namespace

bool IsLinkItem(const char* Path, const WideChar* /*PathW*/) {
  PathBuffer System;
  struct stat Info;
  return CoreToSystemPath(Path, System) && lstat(System, &Info) == 0 && S_ISLNK(Info.st_mode);
}

bool RemoveTree(const char* Path, const WideChar* /*PathW*/) {
  PathBuffer System;
  if (!CoreToSystemPath(Path, System) || System.Empty()) return false;
  // Trailing separators would make the last component a link's target.
  size_t Length = System.Length();
  while (Length > 1 && System[Length - 1] == '/')
    System[--Length] = 0;
  PathBuffer Parent(System);
  const char* Name = NamePart(System.Data());
  if (Name[0] == 0) return false;
  CutNamePart(Parent.Data());
  const bool HasParent = Name != System.Data();
  const int ParentFd =
      HasParent ? open(Parent[0] != 0 ? Parent.Data() : "/", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                : AT_FDCWD;
  if (HasParent && ParentFd < 0) return false;
  const bool Removed = RemoveAt(ParentFd, Name, 0);
  if (HasParent) close(ParentFd);
  return Removed;
}

bool ScheduleRemovalAtRestart(const char* /*Path*/, const WideChar* /*PathW*/) {
  return false;
}

bool IsMountRoot(const char* Folder) {
  PathBuffer System;
  PathBuffer Above;
  struct stat Here;
  struct stat Parent;
  if (!CoreToSystemPath(Folder, System) || !Above.Assign(System) || !Above.Append("/..") ||
      stat(System, &Here) != 0 || stat(Above, &Parent) != 0)
    return false;
  return Here.st_dev != Parent.st_dev || Here.st_ino == Parent.st_ino;
}
