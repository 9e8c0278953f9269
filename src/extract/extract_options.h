#pragma once
// The options of one extraction run. The self-extractor always extracts with the archived
// paths ("X"), the single mask "*", its own file as the only archive, security data restored,
// modification times set, and output relative to the current folder.

#include "archive/archive_options.h"
#include "base/bounded_string.h"
#include "fs/name_list.h"

struct ExtractOptions : ArchiveOptions {
  // The run's command letter; the volume switch hands it on.
  char Command = 'X';
  NameList FileMasks;
  NameList ArchiveNames;
  NameList ExcludeMasks;
  NameList IncludeMasks;
  bool RestoreSecurity = true;
  // Keep output that failed its CRC check instead of removing it.
  bool KeepDamaged = false;
  // Prepended to every output path; empty: the current folder.
  PathBuffer ExtractPath;
  WidePathBuffer ExtractPathW;
};

// The options RunExtraction uses for the archive joined to ModulePath.
void SetUpSfxOptions(ExtractOptions& Options, const char* ModulePath);
