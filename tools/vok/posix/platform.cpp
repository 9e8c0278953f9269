/*
 * Implements platform.h with POSIX calls. ProgramPath and EnvironmentValue return "\" separators
 * for the core, while FileMode and MakeExecutable turn them back into "/" before they call the
 * system; ProgramArguments leaves the arguments as typed. Ctrl-C only sets a flag, which running
 * code has to poll through InterruptRequested.
 */
#include "platform.h"

#include "archive/block_format.h"
#include "pack/name_encoding.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {
// The handler may interrupt any instruction; volatile sig_atomic_t is the type that can be written
// there and read outside.
volatile sig_atomic_t Interrupted = 0;

void OnInterrupt(int) {
  if (Interrupted != 0) {
    // With the default action restored, the raised signal ends the process as killed by SIGINT,
    // which is what a calling shell expects to see.
    signal(SIGINT, SIG_DFL);
    raise(SIGINT);
  }
  Interrupted = 1;
}

// Files and folders given as arguments keep their names as the system gives them: the core
// wants "\" separators, which the file layer turns back into "/".
std::string ToCoreSeparators(std::string Path) {
  for (char& C : Path)
    if (C == '/') C = '\\';
  return Path;
}
} // namespace

std::vector<Argument> ProgramArguments(int Argc, char** Argv) {
  std::vector<Argument> Out;
  for (int I = 1; I < Argc; I++) {
    Argument A;
    A.Narrow = Argv[I];
    A.Wide = Utf8ToWideString(A.Narrow);
    Out.push_back(std::move(A));
  }
  return Out;
}

std::string ProgramPath() {
  char Buffer[4096];
  // readlink writes no terminating zero, so the string is built from the count N. One byte is left
  // over in the buffer.
  const ssize_t N = readlink("/proc/self/exe", Buffer, sizeof Buffer - 1);
  if (N <= 0) return std::string();
  return ToCoreSeparators(std::string(Buffer, size_t(N)));
}

std::string ForDisplay(std::string Path) {
  for (char& C : Path)
    if (C == '\\') C = '/';
  return Path;
}

std::string EnvironmentValue(const char* Name) {
  const char* Value = std::getenv(Name);
  return Value != nullptr ? ToCoreSeparators(Value) : std::string();
}

bool IsTerminal(Stream Which) {
  return isatty(Which == Stream::OUTPUT ? 1 : 2) != 0;
}

void InitConsole() {}

bool ReadTerminalLine(const char* Prompt, bool Secret, std::string& Line) {
  // The controlling terminal is opened directly, so the question works even when the standard
  // streams are redirected.
  FILE* Tty = std::fopen("/dev/tty", "r+");
  if (Tty == nullptr) return false;
  std::fputs(Prompt, Tty);
  std::fflush(Tty);
  termios Saved{};
  // Echo is turned off only when the current settings could be read, because Saved is needed to
  // restore them.
  const bool HideEcho = Secret && tcgetattr(fileno(Tty), &Saved) == 0;
  if (HideEcho) {
    termios Quiet = Saved;
    Quiet.c_lflag &= tcflag_t(~ECHO);
    tcsetattr(fileno(Tty), TCSAFLUSH, &Quiet);
  }
  Line.clear();
  int C;
  while ((C = std::fgetc(Tty)) != EOF && C != '\n')
    Line += char(C);
  if (HideEcho) {
    tcsetattr(fileno(Tty), TCSAFLUSH, &Saved);
    // The user's Enter was not echoed, so the line is ended here.
    std::fputc('\n', Tty);
  }
  std::fclose(Tty);
  // Enter alone is a valid empty line; false means that the input ended before any character came.
  return C != EOF || !Line.empty();
}

void CatchInterrupt() {
  signal(SIGINT, OnInterrupt);
}
bool InterruptRequested() {
  return Interrupted != 0;
}

uint32_t FileMode(const char* Path) {
  std::string Native(Path);
  for (char& C : Native)
    if (C == '\\') C = '/';
  struct stat Info {};
  if (stat(Native.c_str(), &Info) != 0) return 0;
  // The low 16 bits hold the type and the permissions: a regular file with 0644 gives 0100644. A
  // failed stat gives 0 above.
  return uint32_t(Info.st_mode) & 0xFFFF;
}

uint8_t NativeHostSystem() {
  return HOST_UNIX;
}

void MakeExecutable(const char* Path) {
  std::string Native(Path);
  for (char& C : Native)
    if (C == '\\') C = '/';
  struct stat Info {};
  if (stat(Native.c_str(), &Info) != 0) return;
  // Execute where reading is allowed: the umask already decided who may read.
  const mode_t Mode = Info.st_mode | ((Info.st_mode & 0444) >> 2);
  // The read bits shifted right by two are the execute bits: 0644 gives 0111 and so 0755, 0640
  // gives 0750. The mask drops the file type.
  chmod(Native.c_str(), Mode & 07777);
}
