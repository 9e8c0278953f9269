/*
 * Implements platform.h with the Win32 API. Arguments and the program path arrive as UTF-16 and
 * pass through ToAnsi for their narrow form, and InitConsole sets the console to the same code
 * page. wchar_t has 16 bits here like char16_t, which the casts between the two rely on.
 */
#include "platform.h"

#include <cstdio>

// shellapi.h needs the declarations of windows.h before it.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include "archive/block_format.h"

namespace {
// The system calls the control handler on a thread of its own, hence the interlocked exchange.
volatile LONG Interrupted = 0;

// The exchange returns the old value: 0 the first time, so TRUE reports the event as handled, and
// 1 after that, so FALSE passes it to the default handler, which ends the process. Other events,
// such as closing the console, are passed on at once.
BOOL WINAPI OnControl(DWORD Event) {
  if (Event != CTRL_C_EVENT && Event != CTRL_BREAK_EVENT) return FALSE;
  // A second Ctrl-C ends the program at once.
  return InterlockedExchange(&Interrupted, 1) == 0 ? TRUE : FALSE;
}

std::string ToAnsi(const std::u16string& Wide) {
  const wchar_t* W = reinterpret_cast<const wchar_t*>(Wide.c_str());
  // The length -1 makes the count include the terminating zero: "vok" gives 4, and the resize
  // below leaves 3. Without best fit, a character missing from the code page becomes the default
  // character, not a similar letter that could name another file.
  const int Size =
      WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, W, -1, nullptr, 0, nullptr, nullptr);
  if (Size <= 0) return std::string();
  std::string Out(size_t(Size), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, W, -1, Out.data(), Size, nullptr, nullptr);
  Out.resize(size_t(Size - 1));
  return Out;
}
} // namespace

std::vector<Argument> ProgramArguments(int, char**) {
  std::vector<Argument> Out;
  int Count = 0;
  // The command line is split again from its wide form, since main's narrow arguments have already
  // lost characters outside the code page.
  LPWSTR* List = CommandLineToArgvW(GetCommandLineW(), &Count);
  if (List == nullptr) return Out;
  for (int I = 1; I < Count; I++) {
    Argument A;
    A.Wide = reinterpret_cast<const char16_t*>(List[I]);
    A.Narrow = ToAnsi(A.Wide);
    Out.push_back(std::move(A));
  }
  // The list and its strings are one block; the strings were copied above.
  LocalFree(List);
  return Out;
}

std::string ProgramPath() {
  wchar_t Buffer[32768];
  const DWORD N = GetModuleFileNameW(nullptr, Buffer, 32768);
  // A path that does not fit is cut and returns the buffer size, so it counts as a failure.
  if (N == 0 || N >= 32768) return std::string();
  return ToAnsi(std::u16string(reinterpret_cast<const char16_t*>(Buffer), N));
}

std::string ForDisplay(std::string Path) {
  return Path;
}

std::string EnvironmentValue(const char* Name) {
  char Buffer[32768];
  const DWORD N = GetEnvironmentVariableA(Name, Buffer, sizeof Buffer);
  // On success N leaves out the terminating zero; for a buffer too small it is the size needed, so
  // such a value is treated as not set.
  return N > 0 && N < sizeof Buffer ? std::string(Buffer, N) : std::string();
}

bool IsTerminal(Stream Which) {
  DWORD Mode = 0;
  // The call fails for a file or a pipe, which tells them from a console.
  return GetConsoleMode(
             GetStdHandle(Which == Stream::OUTPUT ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE), &Mode) !=
         0;
}

// Names are shown in the ANSI code page, the narrow form of the whole program.
void InitConsole() {
  SetConsoleOutputCP(GetACP());
}

bool ReadTerminalLine(const char* Prompt, bool Secret, std::string& Line) {
  // CONIN$ is the console's input even when standard input is redirected.
  HANDLE In = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (In == INVALID_HANDLE_VALUE) return false;
  // The prompt goes to stderr to keep it out of redirected output.
  std::fputs(Prompt, stderr);
  std::fflush(stderr);
  DWORD Saved = 0;
  const bool HideEcho = Secret && GetConsoleMode(In, &Saved) != 0;
  if (HideEcho) SetConsoleMode(In, Saved & ~DWORD(ENABLE_ECHO_INPUT));
  Line.clear();
  char C;
  DWORD Got = 0;
  // Enter arrives as "\r\n": the first is dropped, the second ends the line.
  while (ReadFile(In, &C, 1, &Got, nullptr) && Got == 1 && C != '\n')
    if (C != '\r') Line += C;
  if (HideEcho) {
    SetConsoleMode(In, Saved);
    std::fputc('\n', stderr);
  }
  CloseHandle(In);
  return true;
}

void CatchInterrupt() {
  SetConsoleCtrlHandler(OnControl, TRUE);
}
bool InterruptRequested() {
  return Interrupted != 0;
}

uint32_t FileMode(const char*) {
  return 0;
}
uint8_t NativeHostSystem() {
  return HOST_WIN32;
}
void MakeExecutable(const char*) {}
