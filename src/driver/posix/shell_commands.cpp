// The script's system services on Linux: environment expansion, folders, programs and
// .desktop shortcuts. Saved paths and deletion are in saved_paths.cpp and tree_removal.cpp.
#include "driver/shell_commands.h"

#include "base/dyn_array.h"
#include "driver/posix/launch_text.h"
#include "driver/posix/xdg_folders.h"
#include "fs/charset.h"
#include "fs/path.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr const char* DOCUMENT_OPENER = "xdg-open";
// What the terminal interface catches or ignores; a started program gets them at their
// defaults.
constexpr int RESET_SIGNALS[] = {SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGHUP, SIGTSTP};

// Spawns Argv[0] (searched on the PATH when Search) with the stub's environment.
[[nodiscard]] bool Spawn(const char* const* Argv, bool Search, pid_t& Child) {
  posix_spawnattr_t Attributes;
  if (posix_spawnattr_init(&Attributes) != 0) return false;
  // An ignored signal stays ignored across an exec, so the defaults have to be asked for by name.
  sigset_t Defaults;
  sigemptyset(&Defaults);
  for (const int Signal : RESET_SIGNALS)
    sigaddset(&Defaults, Signal);
  // An empty mask: a signal blocked in the stub would otherwise stay blocked in the started
  // program.
  sigset_t Empty;
  sigemptyset(&Empty);
  (void)posix_spawnattr_setsigdefault(&Attributes, &Defaults);
  (void)posix_spawnattr_setsigmask(&Attributes, &Empty);
  (void)posix_spawnattr_setflags(&Attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  char* const* Args = const_cast<char* const*>(Argv);
  const int Result = Search ? posix_spawnp(&Child, Argv[0], nullptr, &Attributes, Args, environ)
                            : posix_spawn(&Child, Argv[0], nullptr, &Attributes, Args, environ);
  posix_spawnattr_destroy(&Attributes);
  return Result == 0;
}

// The length test comes first, so that the start of the tail never lies before Text.
[[nodiscard]] bool EndsWithNoCase(const char* Text, const char* Tail) {
  const size_t Length = std::strlen(Text);
  const size_t TailLength = std::strlen(Tail);
  return Length >= TailLength && CompareNoCase(Text + Length - TailLength, Tail) == 0;
}

} // namespace

// Copies Text and puts the value in place of each %NAME% that is set. With HOME as /home/a,
// "%HOME%\x" gives "/home/a\x"; a value is not scanned for further references. False when the
// result and its terminator do not fit, and Out may then hold an unterminated part.
bool ExpandEnvironment(const char* Text, char* Out, size_t Capacity) {
  size_t Length = 0;
  const auto Put = [&](const char* From, size_t Count) {
    // Equality fails too, which keeps a byte for the terminator: with a Capacity of 4, three
    // characters fit and a fourth does not.
    if (Length + Count >= Capacity) return false;
    std::memcpy(Out + Length, From, Count);
    Length += Count;
    return true;
  };
  const char* P = Text;
  while (*P != 0) {
    // A percent sign with no other after it is an ordinary character.
    const char* Close = *P == '%' ? std::strchr(P + 1, '%') : nullptr;
    if (Close == nullptr) {
      if (!Put(P, 1)) return false;
      P++;
      continue;
    }
    // %NAME%: the value, or the reference as it is written when NAME is not set.
    char Name[256];
    const size_t NameLength = size_t(Close - P - 1);
    const char* Value = nullptr;
    // An empty name ("%%") or one of 256 bytes and more is not looked up, and is copied as it
    // stands.
    if (NameLength > 0 && NameLength < sizeof Name) {
      std::memcpy(Name, P + 1, NameLength);
      Name[NameLength] = 0;
      Value = std::getenv(Name);
    }
    // The 2 counts the percent signs on both sides of the name.
    if (Value != nullptr ? !Put(Value, std::strlen(Value)) : !Put(P, NameLength + 2)) return false;
    P = Close + 1;
  }
  // An empty Text never reaches Put, so a buffer without room for the terminator is caught here.
  if (Capacity == 0) return false;
  Out[Length] = 0;
  return true;
}

// A colon in second place is enough, so "C:x" counts as rooted like "C:\x". The first character is
// tested before the second is read, which keeps an empty path in bounds.
bool IsRootedScriptPath(const char* Path) {
  return Path[0] == '\\' || Path[0] == '/' || (Path[0] != 0 && Path[1] == ':');
}

// ".\x" gives 2, the bytes to skip; "..\x" and a lone "." give 0.
size_t CurrentFolderPrefixLength(const char* Path) {
  return Path[0] == '.' && (Path[1] == '\\' || Path[1] == '/') ? 2 : 0;
}

// The effective user decides: root gets the system-wide folder, others one under their home.
// Folder is empty when no home is known or the path does not fit.
void GetProgramFilesFolder(PathBuffer& Folder) {
  PathBuffer System;
  if (geteuid() == 0)
    System.Assign("/opt");
  else if (!HomeFolder(System) || !System.Append("/.local/opt"))
    System.Clear();
  if (!SystemToCorePath(System, Folder)) Folder.Clear();
}

bool GetTempFolder(PathBuffer& Folder) {
  PathBuffer System;
  const char* Value = std::getenv("TMPDIR");
  // A relative TMPDIR, or one too long for the buffer, is passed over for /tmp.
  if (Value == nullptr || Value[0] != '/' || !System.Assign(Value)) System.Assign("/tmp");
  return SystemToCorePath(System, Folder);
}

bool GetSpecialFolderPath(SpecialFolder Which, PathBuffer& Path) {
  PathBuffer System;
  bool Found = false;
  switch (Which) {
  // Both menu folders are the same one here. A value outside the cases leaves Found false.
  case SPECIAL_PROGRAMS:
  case SPECIAL_START_MENU:
    Found = DataHome(System) && System.Append("/applications");
    break;
  case SPECIAL_STARTUP:
    Found = ConfigHome(System) && System.Append("/autostart");
    break;
  case SPECIAL_DESKTOP:
    Found = DesktopFolder(System);
    break;
  }
  return Found && SystemToCorePath(System, Path);
}

PrivateFolderResult CreatePrivateFolder(const char* Path) {
  PathBuffer System;
  if (!CoreToSystemPath(Path, System)) return PRIVATE_FOLDER_FAILED;
  // mkdir never follows a link in the last component: a planted link is a taken name.
  if (mkdir(System, 0700) == 0) return PRIVATE_FOLDER_CREATED;
  // EEXIST is also the answer for a file or a link of that name, so PRIVATE_FOLDER_EXISTS says the
  // name is taken, not that a folder is there.
  return errno == EEXIST ? PRIVATE_FOLDER_EXISTS : PRIVATE_FOLDER_FAILED;
}

// rmdir refuses a folder that still holds something, so a caller may try this without first
// looking inside.
bool RemoveEmptyFolder(const char* Path) {
  PathBuffer System;
  return CoreToSystemPath(Path, System) && rmdir(System) == 0;
}

// An existing executable file runs directly, any other existing item goes to the desktop's opener,
// and a missing name without a slash is searched on the PATH. Started.Process gets the process
// number in each case, but IsProgram is set just for the first and the last.
bool StartProgram(const char* File, const char* Parameters, const char* /*Verb*/,
                  bool /*ShowErrors*/, StartedProgram& Started) {
  // Reset before any check, so that a failed start leaves no earlier process to wait for.
  Started = StartedProgram();
  PathBuffer System;
  if (!CoreToSystemPath(File, System) || System.Empty()) return false;
  pid_t Child = 0;
  struct stat Info;
  const bool Exists = stat(System, &Info) == 0;
  // A folder can pass the X_OK test as well, hence the test for a regular file.
  if (Exists && !(S_ISREG(Info.st_mode) && access(System, X_OK) == 0)) {
    // A document (or a folder): the desktop's own program for it opens it.
    const char* Argv[] = {DOCUMENT_OPENER, System.Data(), nullptr};
    if (!Spawn(Argv, true, Child)) return false;
  } else {
    // An executable, or a name that the PATH may know.
    if (!Exists && std::strchr(System, '/') != nullptr) return false;
    DynArray<char> Words;
    // Two places more than the words: the program's name in front and the null that ends the list.
    const char* Argv[MAX_COMMAND_WORDS + 2];
    Argv[0] = System.Data();
    const size_t Count = Parameters != nullptr
                             ? SplitCommandWords(Parameters, Words, Argv + 1, MAX_COMMAND_WORDS)
                             : 0;
    Argv[Count + 1] = nullptr;
    if (!Spawn(Argv, !Exists, Child)) return false;
    Started.IsProgram = true;
  }
  Started.Process = intptr_t(Child);
  return true;
}

void WaitForProgram(const StartedProgram& Started) {
  if (Started.Process == 0) return;
  int Status = 0;
  // A signal may interrupt the wait, which is then taken up again; any other error, such as a
  // child already collected, ends it.
  while (waitpid(pid_t(Started.Process), &Status, 0) < 0 && errno == EINTR) {
  }
}

// The program itself runs on. With its number forgotten, a later WaitForProgram returns at once.
void CloseProgram(StartedProgram& Started) {
  Started.Process = 0;
}

void SleepMilliseconds(uint32_t Milliseconds) {
  // 1500 becomes 1 second and 500000000 nanoseconds; nanosleep rejects a nanosecond part of a full
  // second or more.
  timespec Left = {time_t(Milliseconds / 1000), long(Milliseconds % 1000) * 1000000L};
  // An interrupted nanosleep stores the time left in Left, so the next round sleeps the rest and
  // not the whole time again.
  while (nanosleep(&Left, &Left) != 0 && errno == EINTR) {
  }
}

bool CreateShortcut(const char* Target, const char* Link, const char* Description,
                    const char* Arguments, const char* Icon) {
  // The script names a Windows link; a desktop entry takes its place.
  PathBuffer Entry;
  if (!CoreToSystemPath(Link, Entry)) return false;
  // "menu\Tool.lnk" becomes "menu/Tool.desktop" and the entry's name "Tool"; a link without ".lnk"
  // just gains the new suffix.
  if (EndsWithNoCase(Entry, ".lnk")) Entry.Truncate(Entry.Length() - 4);
  if (!Entry.Append(".desktop")) return false;
  PathBuffer Name(NamePart(Entry.Data()));
  Name.Truncate(Name.Length() - std::strlen(".desktop"));

  // The working folder of the entry is the one that holds Target.
  PathBuffer Folder(Target);
  CutNamePart(Folder.Data());
  PathBuffer SystemTarget;
  PathBuffer SystemFolder;
  PathBuffer SystemIcon;
  if (!CoreToSystemPath(Target, SystemTarget) || !CoreToSystemPath(Folder, SystemFolder) ||
      (Icon != nullptr && !CoreToSystemPath(Icon, SystemIcon)))
    return false;
  DynArray<char> Text;
  BuildDesktopEntry({Name, Description, SystemTarget, Arguments, SystemFolder,
                     Icon != nullptr ? SystemIcon.Data() : nullptr},
                    Text);
  // Desktops launch only entries marked executable.
  return ReplaceFileContents(Entry, Text.Begin(), std::strlen(Text.Begin()), 0755);
}

void NotifyFolderChanged(const char* /*Folder*/) {}
