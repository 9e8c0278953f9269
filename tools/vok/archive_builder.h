#pragma once
// Writes an archive of files and folders for `vok a` and `vok sfx`.

#include "file_tree.h"
#include "fs/file.h"
#include "pack/file_metadata.h"
#include "pack/header_writer.h"

#include <string>
#include <vector>

enum class NameChoice {
  AUTO,         // plain ASCII names narrow only, others with the encoded wide form
  UTF8,         // non-ASCII names as UTF-8
  ENCODED_WIDE, // every name with the encoded wide form
};

struct BuildSettings {
  std::vector<Argument> Files;
  TreeOptions Tree;
  // 0 stores; 1 to 5 compress (faster to smaller).
  int Level = 3;
  // -m gave the level (otherwise --ppm takes its own default).
  bool LevelGiven = false;
  // PPM instead of LZ for compressed entries.
  bool Ppm = false;
  // LZ entries get the standard filter their data calls for (executables, bitmaps, audio,
  // fixed-size records).
  bool Filters = true;
  bool Solid = false;
  NameChoice Names = NameChoice::AUTO;
  // The archive comment (for a self-extractor, its script); stored when HasComment.
  bool HasComment = false;
  std::string Comment;
  // The comment bytes are UTF-16 (little-endian) text.
  bool CommentUtf16 = false;
  // Security descriptors and alternate streams stored after each entry.
  MetadataChoice Metadata;
  // Not empty: file data is encrypted with this password (narrow, at most 127 characters).
  std::string Password;
  // With Password: the headers (names, sizes, the comment) are encrypted too.
  bool EncryptHeaders = false;
};

// Checks the method settings before anything is written; false with Error set.
[[nodiscard]] bool CheckMethod(const BuildSettings& Settings, std::string& Error);

// Collects the inputs and writes the archive at the end of Out, which is open for writing.
// Any failure ends vok with its exit code, after removing the half-written file.
void WriteArchive(FileObject& Out, const BuildSettings& Settings);
