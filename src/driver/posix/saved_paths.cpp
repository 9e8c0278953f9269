// Remembered destinations on Linux: $XDG_CONFIG_HOME/vexlor-sfx/saved-paths, one line per
// destination, "name TAB path", the path in the system's form. The file is replaced as a
// whole, through a new file beside it.
#include "base/dyn_array.h"
#include "driver/posix/xdg_folders.h"
#include "driver/shell_commands.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A longer file is not ours to rewrite: it is left alone.
constexpr size_t SAVED_PATHS_LIMIT = 1 << 20;

[[nodiscard]] bool SavedPathsFile(PathBuffer& Folder, PathBuffer& File) {
  return ConfigHome(Folder) && Folder.Append("/vexlor-sfx") && File.Assign(Folder) &&
         File.Append("/saved-paths");
}

// The whole file, terminated; false when it cannot be read or is too long. A missing file
// reads as empty.
[[nodiscard]] bool ReadSavedPathsFile(const char* File, DynArray<char>& Text) {
  Text.Clear();
  const int Fd = open(File, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (Fd < 0) {
    Text.Push(0);
    return errno == ENOENT;
  }
  char Buffer[4096];
  bool Good = true;
  for (;;) {
    const ssize_t Got = read(Fd, Buffer, sizeof Buffer);
    if (Got < 0 && errno == EINTR) continue;
    if (Got <= 0) {
      Good = Got == 0;
      break;
    }
    Text.Append(Buffer, size_t(Got));
    if (Text.Size() > SAVED_PATHS_LIMIT) {
      Good = false;
      break;
    }
  }
  close(Fd);
  Text.Push(0);
  return Good && std::strlen(Text.Begin()) + 1 == Text.Size();
}

// The line of Name: its path part and the end of the line.
[[nodiscard]] bool FindEntry(const char* Text, const char* Name, const char*& Line,
                             const char*& Path, const char*& End) {
  const size_t NameLength = std::strlen(Name);
  for (Line = Text; *Line != 0; Line = *End != 0 ? End + 1 : End) {
    End = std::strchr(Line, '\n');
    if (End == nullptr) End = Line + std::strlen(Line);
    if (size_t(End - Line) > NameLength && std::strncmp(Line, Name, NameLength) == 0 &&
        Line[NameLength] == '\t') {
      Path = Line + NameLength + 1;
      return true;
    }
  }
  return false;
}

[[nodiscard]] bool HasLineBreakOrTab(const char* Text) {
  return std::strpbrk(Text, "\t\r\n") != nullptr;
}

} // namespace

bool ReadSavedPath(const char* ValueName, PathBuffer& Path) {
  PathBuffer Folder;
  PathBuffer File;
  DynArray<char> Text;
  const char* Line = nullptr;
  const char* Stored = nullptr;
  const char* End = nullptr;
  if (!SavedPathsFile(Folder, File) || !ReadSavedPathsFile(File, Text) ||
      !FindEntry(Text.Begin(), ValueName, Line, Stored, End) || End == Stored ||
      size_t(End - Stored) >= PathBuffer::CAPACITY)
    return false;
  PathBuffer System;
  System.Assign(Stored);
  System.Truncate(size_t(End - Stored));
  return SystemToCorePath(System, Path);
}

bool WriteSavedPath(const char* ValueName, const char* Path) {
  PathBuffer System;
  if (ValueName[0] == 0 || HasLineBreakOrTab(ValueName) || HasLineBreakOrTab(Path) ||
      !CoreToSystemPath(Path, System))
    return false;
  PathBuffer Folder;
  PathBuffer File;
  DynArray<char> Old;
  if (!SavedPathsFile(Folder, File) || !CreatePrivateFolders(Folder) ||
      !ReadSavedPathsFile(File, Old))
    return false;

  // Every other line as it was, then this one.
  DynArray<char> Text;
  const char* Line = nullptr;
  const char* Stored = nullptr;
  const char* End = nullptr;
  const char* Rest = Old.Begin();
  if (FindEntry(Old.Begin(), ValueName, Line, Stored, End)) {
    Text.Append(Old.Begin(), size_t(Line - Old.Begin()));
    Rest = *End != 0 ? End + 1 : End;
  }
  Text.Append(Rest, std::strlen(Rest));
  if (Text.Size() > 0 && Text[Text.Size() - 1] != '\n') Text.Push('\n');
  Text.Append(ValueName, std::strlen(ValueName));
  Text.Push('\t');
  Text.Append(System.Data(), System.Length());
  Text.Push('\n');

  return ReplaceFileContents(File, Text.Begin(), Text.Size(), 0600);
}
