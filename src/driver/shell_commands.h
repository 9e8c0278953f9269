#pragma once
// The system services behind the script's commands: environment expansion, the folders a
// script names (program files, the temporary folder, the shell's special folders), the
// remembered destinations, starting programs and waiting for them, shortcuts, and deletion
// that never follows links. Paths are in the core's form (backslash separators, also on
// Linux). Nothing here reports: a failure is a false result that the command passes over.
//
// Windows: ExpandEnvironmentStrings, the registry, ShellExecuteEx, IShellLink, the shell's
// special folders, MoveFileEx. Linux: %NAME% from the environment, /opt or ~/.local/opt, a
// file under $XDG_CONFIG_HOME, posix_spawn and xdg-open, .desktop files in the XDG folders.

#include "base/bounded_string.h"

#include <cstddef>
#include <cstdint>

// Expands %NAME% references into Out (Capacity bytes); a name that is not set stays as it is
// written. False when the result does not fit.
[[nodiscard]] bool ExpandEnvironment(const char* Text, char* Out, size_t Capacity);

// A destination the script names as it is: rooted ("\x", and "/x" on Linux) or with a drive
// ("C:x").
[[nodiscard]] bool IsRootedScriptPath(const char* Path);
// The length of a leading reference to the current folder (".\", and "./" on Linux), else 0.
[[nodiscard]] size_t CurrentFolderPrefixLength(const char* Path);

// The folder programs are installed in; empty when it cannot be read. Windows: the registry's
// ProgramFilesDir; Linux: /opt for root, ~/.local/opt for anyone else.
void GetProgramFilesFolder(PathBuffer& Folder);
// The system's temporary folder. Linux: $TMPDIR when it is an absolute path, else /tmp.
[[nodiscard]] bool GetTempFolder(PathBuffer& Folder);

enum SpecialFolder : int {
  SPECIAL_PROGRAMS,   // the programs menu
  SPECIAL_START_MENU, // the start menu
  SPECIAL_STARTUP,    // programs started at logon
  SPECIAL_DESKTOP,    // the desktop folder
};
// Linux: the programs menu and the start menu are $XDG_DATA_HOME/applications, the startup
// folder $XDG_CONFIG_HOME/autostart and the desktop the XDG desktop folder.
[[nodiscard]] bool GetSpecialFolderPath(SpecialFolder Folder, PathBuffer& Path);

enum PrivateFolderResult : int {
  PRIVATE_FOLDER_CREATED,
  PRIVATE_FOLDER_EXISTS, // the name is taken (by anything: a folder, a file, a link)
  PRIVATE_FOLDER_FAILED,
};
// Creates a folder that must not exist yet; on Linux only its owner may enter it (0700).
[[nodiscard]] PrivateFolderResult CreatePrivateFolder(const char* Path);
// Removes a folder only when it is empty.
[[nodiscard]] bool RemoveEmptyFolder(const char* Path);

// The remembered destination stored under ValueName: the registry key
// "Software\Vexlor SFX" of the current user on Windows; on Linux the file
// $XDG_CONFIG_HOME/vexlor-sfx/saved-paths (default ~/.config), one "name TAB path" line each.
[[nodiscard]] bool ReadSavedPath(const char* ValueName, PathBuffer& Path);
[[nodiscard]] bool WriteSavedPath(const char* ValueName, const char* Path);

struct StartedProgram {
  // The process to wait for; 0 when the system gave none (a document opened by a program
  // that was already running).
  intptr_t Process = 0;
  // The file was started as a program rather than opened as a document: on Windows its
  // extension is ".exe"; on Linux it was executed directly rather than through xdg-open.
  bool IsProgram = false;
};
// Starts File with Parameters (null: none) in the current folder. Verb "Install" installs an
// .inf file on Windows (null: the default action). ShowErrors lets the system show its own
// error boxes. Linux: an executable file, or a name found on the PATH, is spawned with the
// parameters split at blanks (double quotes group); any other existing file is opened with
// xdg-open.
[[nodiscard]] bool StartProgram(const char* File, const char* Parameters, const char* Verb,
                                bool ShowErrors, StartedProgram& Started);
// Waits until the program has ended. Windows: until it is idle (at most 2 s), then in steps of
// 100 ms, removing one pending window message without dispatching it after each step.
void WaitForProgram(const StartedProgram& Started);
void CloseProgram(StartedProgram& Started);
void SleepMilliseconds(uint32_t Milliseconds);

// Writes a shortcut at Link (its name ends in ".lnk") that starts Target in the target's
// folder; Arguments and Icon may be null. Linux writes a .desktop file in place of the .lnk.
[[nodiscard]] bool CreateShortcut(const char* Target, const char* Link, const char* Description,
                                  const char* Arguments, const char* Icon);
// Tells the shell that the contents of Folder changed (nothing to do on Linux).
void NotifyFolderChanged(const char* Folder);

// Deletion takes a narrow name and an optional wide twin (null or empty: the narrow name);
// Windows uses the wide one when it is given.
// The name is a link (a symbolic link, or a junction or other reparse point on Windows).
[[nodiscard]] bool IsLinkItem(const char* Path, const WideChar* PathW);
// Removes Path with everything in it. A link, at the top or anywhere inside, is removed
// itself and never followed; read-only items are made writable first (never through a link).
// Under Wine, whose deletion follows Unix links, links are left in place instead (false).
[[nodiscard]] bool RemoveTree(const char* Path, const WideChar* PathW);
// Asks the system to remove Path at the next restart (Windows; false on Linux).
[[nodiscard]] bool ScheduleRemovalAtRestart(const char* Path, const WideChar* PathW);
// The folder is the root of a file system of its own: on Linux a mount point (or "/"); on
// Windows the path rules of the caller suffice and this is false.
[[nodiscard]] bool IsMountRoot(const char* Folder);
