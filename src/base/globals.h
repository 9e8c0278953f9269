#pragma once
// The global run state of one process, in one struct so that tests can reset it: the run
// state and its flags, the exit state, the script settings, the stored password and the
// program's own path. Each subsystem reads and writes only the fields it owns or that its
// Parts share.

#include <cstdint>

#include "base/bounded_string.h"

enum RunStateValue : uint32_t { RUN_ACTIVE = 0, RUN_CANCELLED = 1, RUN_CLOSED = 2 };

enum ExitCode : int32_t {
  EXIT_OK = 0,
  EXIT_WARNING = 1,
  EXIT_FATAL = 2,
  EXIT_BAD_DATA = 3,
  EXIT_WRITE_FAILED = 5,
  EXIT_OPEN_FAILED = 6,
  EXIT_NO_MEMORY = 8,
  EXIT_CREATE_FAILED = 9,
  EXIT_CANCELLED = 255,
};

struct ExitStateRecord {
  ExitCode Code = EXIT_OK;
};

struct RunGlobals {
  // Run state and the flags shared by the log and the start dialog.
  RunStateValue RunState = RUN_ACTIVE;
  ExitStateRecord ExitState;
  int32_t ErrorCount = 0;
  bool LogShown = false;
  bool RunFinished = false;
  bool ExtractRunning = false;
  bool FatalExitPending = false;

  // The program's own file and the command-line tail passed on to setup programs.
  PathBuffer ModulePath;
  WidePathBuffer ModulePathW;
  BoundedString<char, 4096> CommandTail;

  // Script settings left by the script commands.
  int SilentMode = 0;
  bool SilentSwitch = false;
  bool YesToAll = false;
  bool NoToAll = false;
  bool TempModeActive = false;
  bool TempDeclined = false;
  bool SavePathEnabled = false;
  bool ScriptPresent = false;
  PathBuffer ScriptPath;
  // The texts of the Text and License commands: heap blocks that their consumers (the start
  // dialog, the licence dialog) show and free. Null when the script gave none.
  char* InfoText = nullptr;
  char* LicenseText = nullptr;
  // The temporary destination TempMode created for this run; empty when none.
  PathBuffer TempFolder;

  // The password the user gave; wiped on every way out of the run.
  BoundedString<char, 128> StoredPassword;
  BoundedString<WideChar, 128> StoredPasswordW;

  // The security privileges are asked for once per run, whatever the outcome.
  bool PrivilegesTried = false;
  // The privilege to set system access-control lists was granted.
  bool SecurityPrivilegeHeld = false;
};

RunGlobals& Globals();

// Puts every field back to its initial value (tests, and the start of a run).
void ResetGlobals();
