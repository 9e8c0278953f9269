/*
 * Finds the user's folders and does the file work for what is kept in them. A lookup takes its
 * environment variable first, when that holds an absolute path, and otherwise builds on the home
 * folder, which itself falls back to the account record. The desktop has one more source between
 * the two, a settings file under the configuration folder. Results go into the caller's buffer and
 * count only when the function returns true.
 */
#include "driver/posix/xdg_folders.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t USER_DIRS_LIMIT = 16384;

[[nodiscard]] bool ReplaceSeparators(const char* From, PathBuffer& To, char Old, char New) {
  // A path that does not fit gives an empty one, since a cut path could name another item.
  if (!To.Assign(From)) {
    To.Clear();
    return false;
  }
  for (char* P = To.Data(); *P != 0; P++)
    if (*P == Old) *P = New;
  return true;
}

// An environment variable holding an absolute path.
[[nodiscard]] bool AbsoluteFromEnvironment(const char* Name, PathBuffer& Folder) {
  const char* Value = std::getenv(Name);
  return Value != nullptr && Value[0] == '/' && Folder.Assign(Value);
}

[[nodiscard]] bool UnderHome(const char* Relative, PathBuffer& Folder) {
  return HomeFolder(Folder) && Folder.Append(Relative);
}

// The value of XDG_DESKTOP_DIR in user-dirs.dirs: "$HOME/..." or an absolute path.
[[nodiscard]] bool DesktopFromUserDirs(PathBuffer& Folder) {
  PathBuffer File;
  if (!ConfigHome(File) || !File.Append("/user-dirs.dirs")) return false;
  const int Fd = open(File, O_RDONLY | O_CLOEXEC);
  if (Fd < 0) return false;
  char Text[USER_DIRS_LIMIT];
  const ssize_t Got = read(Fd, Text, sizeof Text - 1);
  close(Fd);
  if (Got <= 0) return false;
  Text[Got] = 0;
  constexpr const char* KEY = "XDG_DESKTOP_DIR=\"";
  for (const char* Line = Text; Line != nullptr && *Line != 0;) {
    const char* End = std::strchr(Line, '\n');
    // The key must open the line, so a line commented out with "#" does not match. The first match
    // decides, even when its value turns out unusable.
    if (std::strncmp(Line, KEY, std::strlen(KEY)) == 0) {
      const char* Value = Line + std::strlen(KEY);
      const char* Close = std::strchr(Value, '"');
      // The closing quote has to stand on the same line.
      if (Close == nullptr || (End != nullptr && Close > End)) return false;
      PathBuffer Rest;
      Rest.Assign(Value);
      Rest.Truncate(size_t(Close - Value));
      // With /home/a as home, "$HOME/Desk" gives "/home/a/Desk": the 5 skips "$HOME" and keeps the
      // slash.
      if (std::strncmp(Rest, "$HOME", 5) == 0)
        return HomeFolder(Folder) && Folder.Append(Rest.Data() + 5);
      return Rest[0] == '/' && Folder.Assign(Rest);
    }
    Line = End != nullptr ? End + 1 : nullptr;
  }
  return false;
}

} // namespace

bool CoreToSystemPath(const char* Core, PathBuffer& System) {
  return ReplaceSeparators(Core, System, '\\', '/');
}

bool SystemToCorePath(const char* System, PathBuffer& Core) {
  return ReplaceSeparators(System, Core, '/', '\\');
}

bool HomeFolder(PathBuffer& Folder) {
  if (AbsoluteFromEnvironment("HOME", Folder)) return true;
  const passwd* Account = getpwuid(getuid());
  return Account != nullptr && Account->pw_dir != nullptr && Account->pw_dir[0] == '/' &&
         Folder.Assign(Account->pw_dir);
}

bool ConfigHome(PathBuffer& Folder) {
  return AbsoluteFromEnvironment("XDG_CONFIG_HOME", Folder) || UnderHome("/.config", Folder);
}

bool DataHome(PathBuffer& Folder) {
  return AbsoluteFromEnvironment("XDG_DATA_HOME", Folder) || UnderHome("/.local/share", Folder);
}

bool DesktopFolder(PathBuffer& Folder) {
  return AbsoluteFromEnvironment("XDG_DESKTOP_DIR", Folder) || DesktopFromUserDirs(Folder) ||
         UnderHome("/Desktop", Folder);
}

bool CreatePrivateFolders(const char* Path) {
  PathBuffer Prefix;
  if (Path[0] != '/' || !Prefix.Assign(Path)) return false;
  char* P = Prefix.Data();
  // Cuts the path at each slash in turn: "/a/b" makes "/a", then "/a/b". Starting after the first
  // slash keeps the root from becoming an empty name.
  for (char* Q = P + 1;; Q++) {
    const char Saved = *Q;
    if (Saved != '/' && Saved != 0) continue;
    *Q = 0;
    if (mkdir(P, 0700) != 0 && errno != EEXIST) return false;
    *Q = Saved;
    if (Saved == 0) break;
  }
  // EEXIST was accepted for files too, so the full path is checked to be a folder.
  struct stat Info;
  return stat(P, &Info) == 0 && S_ISDIR(Info.st_mode);
}

bool ReplaceFileContents(const char* Path, const char* Data, size_t Size, unsigned Mode) {
  PathBuffer Temporary(Path);
  // The new file must lie in the same folder, because rename does not work across file systems.
  if (!Temporary.Append(".XXXXXX")) return false;
  const int Fd = mkstemp(Temporary.Data());
  if (Fd < 0) return false;
  // mkstemp creates the file with mode 0600; fchmod sets Mode exactly, without the umask.
  bool Written = fchmod(Fd, mode_t(Mode)) == 0;
  for (size_t Done = 0; Written && Done < Size;) {
    const ssize_t Put = write(Fd, Data + Done, Size - Done);
    if (Put < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as failure, or the loop might never end.
    Written = Put > 0;
    if (Written) Done += size_t(Put);
  }
  // close stands first so that it runs after a failed write too; its own error may report a late
  // write failure.
  Written = close(Fd) == 0 && Written;
  if (Written && rename(Temporary, Path) == 0) return true;
  unlink(Temporary);
  return false;
}
