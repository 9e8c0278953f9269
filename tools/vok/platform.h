#pragma once
// What vok needs from the operating system beyond the file layer: its arguments in both name
// forms, its own path, the terminal, Ctrl-C, and Unix permission bits. One twin per system in
// posix/ and win32/.

#include <cstdint>
#include <string>
#include <vector>

// One command-line argument: the narrow form (UTF-8 on Linux, the ANSI code page on Windows)
// and the exact wide form.
struct Argument {
  std::string Narrow;
  std::u16string Wide;
};

// The arguments after the program name.
[[nodiscard]] std::vector<Argument> ProgramArguments(int Argc, char** Argv);
// The full path of the running vok program (narrow form).
[[nodiscard]] std::string ProgramPath();
// A path of the core ("\" separators) as this system writes it.
[[nodiscard]] std::string ForDisplay(std::string Path);
// The value of an environment variable, empty when it is not set.
[[nodiscard]] std::string EnvironmentValue(const char* Name);

enum class Stream { OUTPUT, ERRORS };
// The stream is a terminal (progress bars and prompts are shown only there).
[[nodiscard]] bool IsTerminal(Stream Which);
// Prepares the console (output code page on Windows).
void InitConsole();
// Reads one line from the terminal, with echo off when Secret. False without a terminal.
[[nodiscard]] bool ReadTerminalLine(const char* Prompt, bool Secret, std::string& Line);

// Ctrl-C sets a flag instead of ending the program at once; a second one ends it.
void CatchInterrupt();
[[nodiscard]] bool InterruptRequested();

// Unix: the file's mode (type and permission bits) as an entry from a Unix host stores it.
// Windows: 0 (entries keep Windows attributes).
[[nodiscard]] uint32_t FileMode(const char* Path);
// The host system vok stores entries as (HOST_UNIX on Linux, HOST_WIN32 on Windows).
[[nodiscard]] uint8_t NativeHostSystem();
// Gives the file the execute bits where they exist (a self-extractor on Linux).
void MakeExecutable(const char* Path);
