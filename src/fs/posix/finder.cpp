// The finder on Linux: readdir with the system's own wildcard rules (MatchWildcard), or one
// stat for a name without wildcards. Linux has no 8.3 names, so AltName stays empty.
#include "fs/finder.h"

#include "base/heap.h"
#include "base/report.h"
#include "fs/backend.h"
#include "fs/charset.h"
#include "fs/file_attributes.h"
#include "fs/path.h"
#include "fs/posix/system_path.h"
#include "fs/posix/system_time.h"
#include "fs/wildcard.h"

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// What a find handle points at.
struct FindState {
  DIR* Folder; // null for a lookup of one name, which has no next match
};

uint32_t AttributesOf(const struct stat& Info) {
  const bool ReadOnly = (Info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  return (S_ISDIR(Info.st_mode) ? ATTRIBUTE_DIRECTORY : ATTRIBUTE_ARCHIVE) |
         (ReadOnly ? ATTRIBUTE_READONLY : 0);
}

// Fills Out for the entry Name of the folder part of Mask. False when the full name does not
// fit or the entry vanished.
bool FillFound(const char* Mask, const char* Name, int FolderFd, FoundFile& Out) {
  const size_t FolderLength = size_t(NamePart(Mask) - Mask);
  const size_t NameLength = std::strlen(Name);
  if (FolderLength + NameLength >= PATH_CAPACITY) return false;
  char* Full = Out.FullName.Data();
  std::memcpy(Full, Mask, FolderLength);
  std::memcpy(Full + FolderLength, Name, NameLength + 1);
  struct stat Info;
  char Path[PATH_CAPACITY];
  if (FolderFd >= 0) {
    if (fstatat(FolderFd, Name, &Info, 0) != 0 &&
        fstatat(FolderFd, Name, &Info, AT_SYMLINK_NOFOLLOW) != 0)
      return false;
  } else if (!ToSystemPath(Full, Path, sizeof Path) ||
             (stat(Path, &Info) != 0 && lstat(Path, &Info) != 0)) {
    return false;
  }
  if (!ToWide(Full, Out.FullNameW.Data(), PATH_CAPACITY)) return false;
  Out.AltName.Clear();
  Out.FileSize = S_ISDIR(Info.st_mode) ? 0 : uint64_t(Info.st_size);
  Out.Attributes = AttributesOf(Info);
  Out.CreateFileTime = ToFileTimeValue(Info.st_ctim);
  Out.AccessFileTime = ToFileTimeValue(Info.st_atim);
  Out.WriteFileTime = ToFileTimeValue(Info.st_mtim);
  CompleteFoundFile(Out, false);
  return true;
}

FindHandle NextInFolder(FindState* State, const char* Mask, FoundFile& Out) {
  const char* Pattern = NamePart(Mask);
  while (dirent* Entry = readdir(State->Folder)) {
    // A "\" in a Linux name would read as a separator in the core.
    if (std::strchr(Entry->d_name, '\\') != nullptr || !MatchWildcard(Pattern, Entry->d_name))
      continue;
    if (FillFound(Mask, Entry->d_name, dirfd(State->Folder), Out)) return FindHandle(State);
  }
  CloseFind(FindHandle(State));
  return INVALID_FILE_HANDLE;
}

} // namespace

FindHandle FindRaw(FindHandle Handle, const char* Mask, const WideChar* MaskW, FoundFile& Out) {
  if (Handle != INVALID_FILE_HANDLE) {
    FindState* State = reinterpret_cast<FindState*>(Handle);
    if (State->Folder == nullptr) {
      CloseFind(Handle);
      return INVALID_FILE_HANDLE;
    }
    NameArgs Names;
    if (!Names.Prepare(Mask, MaskW)) {
      CloseFind(Handle);
      return INVALID_FILE_HANDLE;
    }
    return NextInFolder(State, Names.Narrow, Out);
  }
  NameArgs Names;
  if (!Names.Prepare(Mask, MaskW)) return INVALID_FILE_HANDLE;
  const char* Pattern = NamePart(Names.Narrow);
  FindState* State = static_cast<FindState*>(AllocateMemory(sizeof(FindState)));
  if (State == nullptr) ReportMemoryError();
  State->Folder = nullptr;
  if (!HasWildcards(Pattern, nullptr)) {
    if (Pattern[0] != 0 && FillFound(Names.Narrow, Pattern, -1, Out)) return FindHandle(State);
    CloseFind(FindHandle(State));
    return INVALID_FILE_HANDLE;
  }
  char Folder[PATH_CAPACITY];
  FolderPartOf(Names.Narrow, Folder);
  char Path[PATH_CAPACITY];
  if (Folder[0] == 0)
    CopyBounded(Path, sizeof Path, ".");
  else if (!ToSystemPath(Folder, Path, sizeof Path))
    Path[0] = 0;
  State->Folder = Path[0] != 0 ? opendir(Path) : nullptr;
  if (State->Folder == nullptr) {
    CloseFind(FindHandle(State));
    return INVALID_FILE_HANDLE;
  }
  return NextInFolder(State, Names.Narrow, Out);
}

void CloseFind(FindHandle Handle) {
  if (Handle == INVALID_FILE_HANDLE) return;
  FindState* State = reinterpret_cast<FindState*>(Handle);
  if (State->Folder != nullptr) closedir(State->Folder);
  FreeMemory(State);
}
