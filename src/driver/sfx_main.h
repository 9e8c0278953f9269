#pragma once
// The program's main routine, shared by both stubs.

// Runs the whole self-extraction for the given command line (the program name first, as the
// system gives it) and ends the process with the run's exit code.
[[noreturn]] void SfxMain(const char* CommandLine);
