#pragma once
// The files and folders `vok a` and `vok sfx` put into an archive: every argument, folders
// recursively, each with the name it gets in the archive.

#include "fs/file_time.h"
#include "platform.h"

#include <cstdint>
#include <string>
#include <vector>

struct InputEntry {
  // Where the file is: narrow form with "\" separators, and the wide form (empty when the
  // narrow form is plain ASCII).
  std::string DiskPath;
  std::u16string DiskPathW;
  // Its name in the archive, relative, with "\" separators: narrow and wide forms.
  std::string StoredName;
  std::u16string StoredNameW;
  bool Folder = false;
  uint64_t Size = 0;
  uint32_t Attributes = 0;
  // The Unix mode on Linux, 0 on Windows.
  uint32_t Mode = 0;
  TimeValue WriteTime;
};

struct TreeOptions {
  // Paths are taken relative to this folder (empty: the current folder).
  Argument BaseFolder;
  // Full path of a file never to include (the archive being written).
  std::string Exclude;
};

// Collects the inputs of Files in archive order: folders come after their contents, so that
// extraction can give them their times and attributes last. Folder contents are sorted by
// name. False (with Error set) when an argument names nothing.
[[nodiscard]] bool CollectInputs(const std::vector<Argument>& Files, const TreeOptions& Options,
                                 std::vector<InputEntry>& Out, std::string& Error);
