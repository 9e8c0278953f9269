#pragma once
// The process and shell services the run flow needs from the system. Paths are in the core's
// form (backslash separators, also on Linux).

#include "base/bounded_string.h"

// The program's own full path.
void GetModulePath(PathBuffer& Path, WidePathBuffer& PathW);
// Sets the environment variable "sfxname" to the program's path as the system writes it, so
// that programs started later see it.
void PublishModulePath(const char* ModulePath);

[[nodiscard]] bool GetCurrentFolder(PathBuffer& Folder);
[[nodiscard]] bool SetCurrentFolder(const char* Folder);

// Deletes Folder (a full path) with everything in it, silently. Links inside it are removed,
// never followed.
[[nodiscard]] bool DeleteFolderTree(const char* Folder);
