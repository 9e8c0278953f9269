// Folders on Linux. SetFolderTimes works here although NtMajorVersion is 0: Linux can set the
// times of a folder as NT can.
#include "fs/folders.h"

#include "fs/file_attributes.h"
#include "fs/posix/system_path.h"
#include "fs/posix/system_time.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

CreateFolderResult CreateFolder(const char* Name, const WideChar* NameW, uint32_t Attributes) {
  SystemPath Path;
  if (!Path.Prepare(Name, NameW)) return FOLDER_FAILED;
  // Only the last folder of the path is made, so a missing folder above it gives
  // FOLDER_PARENT_MISSING. A name that exists already fails with EEXIST and gives FOLDER_FAILED.
  if (mkdir(Path, 0777) != 0)
    return errno == ENOENT || errno == ENOTDIR ? FOLDER_PARENT_MISSING : FOLDER_FAILED;
  (void)WriteAttributes(Name, NameW, Attributes);
  return FOLDER_CREATED;
}

void SetFolderTimes(const char* Name, const TimeValue* Modified, const TimeValue* /*Created*/,
                    const TimeValue* Accessed) {
  FileTime Times[2];
  // utimensat takes the access time first. A time that is null, unset or not convertible leaves
  // its slot in Taking null, which ToTimespecOrOmit turns into UTIME_OMIT, so the folder keeps its
  // old value.
  const TimeValue* Given[2] = {Accessed, Modified};
  const FileTime* Taking[2] = {};
  for (int I = 0; I < 2; I++)
    if (Given[I] != nullptr && Given[I]->HasValue() && Given[I]->ToFileTime(Times[I]))
      Taking[I] = &Times[I];
  SystemPath Path;
  if ((Taking[0] == nullptr && Taking[1] == nullptr) || !Path.Prepare(Name, nullptr)) return;
  const timespec Stamps[2] = {ToTimespecOrOmit(Taking[0]), ToTimespecOrOmit(Taking[1])};
  (void)utimensat(AT_FDCWD, Path, Stamps, 0);
}

namespace {

// Appends one component to the normalized absolute path Out (of Length bytes), resolving "."
// and ".." by name as GetFullPathName does. False when it does not fit.
bool AppendComponent(char* Out, size_t& Length, const char* Component, size_t Size) {
  if (Size == 0 || (Size == 1 && Component[0] == '.')) return true;
  if (Size == 2 && Component[0] == '.' && Component[1] == '.') {
    // From "/a/b" (Length 4) ".." leaves "/a" (Length 2); from "/" it leaves "/", so the path
    // cannot rise above the root.
    while (Length > 1 && Out[Length - 1] != '/')
      Length--;
    if (Length > 1) Length--;
    Out[Length] = 0;
    return true;
  }
  // The root already ends in a separator, so only a longer path gets one: "/" plus "usr" needs 4
  // bytes, "/usr" plus "lib" needs 8. The >= keeps a byte for the terminator.
  const size_t Needed = Length + (Length > 1 ? 1 : 0) + Size;
  if (Needed >= PATH_CAPACITY) return false;
  if (Length > 1) Out[Length++] = '/';
  std::memcpy(Out + Length, Component, Size);
  Length += Size;
  Out[Length] = 0;
  return true;
}

bool AppendPath(char* Out, size_t& Length, const char* Path) {
  while (*Path != 0) {
    while (*Path == '/')
      Path++;
    const char* End = Path;
    while (*End != 0 && *End != '/')
      End++;
    if (!AppendComponent(Out, Length, Path, size_t(End - Path))) return false;
    Path = End;
  }
  return true;
}

} // namespace

// Works on the text alone, so the name need not exist and symbolic links in it are not followed.
// In the current folder "/home/u", "..\x" becomes "\home\x". Out must hold PATH_CAPACITY bytes.
void GetFullPath(const char* Name, char* Out) {
  char Path[PATH_CAPACITY];
  char Full[PATH_CAPACITY] = "/";
  size_t Length = 1;
  bool Success = ToSystemPath(Name, Path, sizeof Path) && Path[0] != 0;
  if (Success && Path[0] != '/') {
    char Current[PATH_CAPACITY];
    Success = getcwd(Current, sizeof Current) != nullptr && AppendPath(Full, Length, Current);
  }
  Success = Success && AppendPath(Full, Length, Path);
  // A trailing separator stays, as GetFullPathName keeps it.
  const size_t NameLength = std::strlen(Path);
  if (Success && NameLength != 0 && Path[NameLength - 1] == '/' && Length > 1) {
    Success = Length + 1 < PATH_CAPACITY;
    if (Success) {
      Full[Length++] = '/';
      Full[Length] = 0;
    }
  }
  // On failure Out gets the name as given; when both are the same buffer, it is there already.
  if (!Success) {
    if (Out != Name) CopyBounded(Out, PATH_CAPACITY, Name);
    return;
  }
  ToCorePath(Full);
  std::memcpy(Out, Full, Length + 1);
}
