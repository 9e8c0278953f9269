#pragma once
// Writes an archive of files and folders for `vok a` and `vok sfx`.

#include "file_tree.h"
#include "fs/file.h"
#include "pack/file_metadata.h"
#include "pack/header_writer.h"
#include "pack/volume_sink.h"

#include <string>
#include <vector>

enum class NameChoice {
  AUTO,         // plain ASCII names narrow only, others with the encoded wide form
  UTF8,         // non-ASCII names as UTF-8
  ENCODED_WIDE, // every name with the encoded wide form
};

enum class MethodKind {
  AUTO, // LZ or PPM for each file, whichever pays (method_choice.h)
  LZ,
  PPM,
};
// The PPM model of vok's entries: order 8 with 64 MB makes the corpus's text 2 to 6 % smaller
// than order 6 with 16 MB, and decodes 10 to 30 % slower (bench/method_choice.sh -- --ppm-order
// N --ppm-mem MB); the memory is only touched as the model grows.
inline constexpr int DEFAULT_PPM_ORDER = 8;
inline constexpr uint32_t DEFAULT_PPM_MEMORY_MB = 64;

struct BuildSettings {
  std::vector<Argument> Files;
  TreeOptions Tree;
  // 0 stores; 1 to 5 compress (faster to smaller).
  int Level = 3;
  // -m gave the level (otherwise --ppm takes its own default).
  bool LevelGiven = false;
  // The compressor of compressed entries, and the PPM model's maximum order (2 to 64) and
  // memory in MB (1 to 256).
  MethodKind Method = MethodKind::AUTO;
  int PpmOrder = DEFAULT_PPM_ORDER;
  uint32_t PpmMemoryMb = DEFAULT_PPM_MEMORY_MB;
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
  // A volume size splits the archive into volumes.
  VolumeSettings Volumes;
};

// Checks the method settings before anything is written; false with Error set.
[[nodiscard]] bool CheckMethod(const BuildSettings& Settings, std::string& Error);

// Collects the inputs and writes the archive at the end of Out, which is open for writing;
// with a volume size Out is the first volume and the others are made beside it. Returns the
// volumes written (Out alone without a volume size). Any failure ends vok with its exit code,
// after removing the half-written file.
std::vector<VolumeInfo> WriteArchive(FileObject& Out, const BuildSettings& Settings);
