#pragma once
// The Linux stub's folders of the user (XDG base directories), in the system's form, and the
// conversions between the core's paths ("\") and the system's ("/").

#include "base/bounded_string.h"

#include <cstddef>

// The core form of a system path and back; false when it does not fit.
[[nodiscard]] bool CoreToSystemPath(const char* Core, PathBuffer& System);
[[nodiscard]] bool SystemToCorePath(const char* System, PathBuffer& Core);

// $HOME, or the home folder of the user's account.
[[nodiscard]] bool HomeFolder(PathBuffer& Folder);
// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
[[nodiscard]] bool ConfigHome(PathBuffer& Folder);
// $XDG_DATA_HOME when it is an absolute path, else ~/.local/share.
[[nodiscard]] bool DataHome(PathBuffer& Folder);
// XDG_DESKTOP_DIR from the environment or from user-dirs.dirs, else ~/Desktop.
[[nodiscard]] bool DesktopFolder(PathBuffer& Folder);

// Creates every missing folder of Path (a system path) with mode 0700.
[[nodiscard]] bool CreatePrivateFolders(const char* Path);
// Writes Size bytes to Path through a new file beside it, given Mode, so that a reader never
// sees half of it and a link already at Path is replaced, not written through.
[[nodiscard]] bool ReplaceFileContents(const char* Path, const char* Data, size_t Size,
                                       unsigned Mode);
