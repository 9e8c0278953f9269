#pragma once
// One extraction run: the loop over the archives of the options, over the blocks of each
// archive, and the extraction of every file and folder entry, with one data pipe and one
// decoder for the whole run (a solid entry continues the decoder state of the previous one).

#include "archive/archive_options.h"
#include "base/bounded_string.h"
#include "extract/data_pipe.h"
#include "unpack/unpacker.h"

#include <cstddef>
#include <cstdint>

class ArchiveReader;
class FileObject;
struct ExtractOptions;

// Whether an output file is given its final size before it is written: when the sizes look
// plausible (the packed data is more than 1/2048 of the unpacked size, and the unpacked size
// is below 100,000,000 bytes or the archive is longer than the packed data). Never overflows,
// whatever sizes a damaged or hostile header gives.
[[nodiscard]] bool ShouldPresizeOutput(uint64_t PackedSize, uint64_t UnpackedSize,
                                       uint64_t ArchiveLength);

class ExtractSession {
public:
  // The pipe in its initial state and the decoder bound to it, its window allocated.
  ExtractSession();
  // The run's password is wiped.
  ~ExtractSession();
  ExtractSession(const ExtractSession&) = delete;
  ExtractSession& operator=(const ExtractSession&) = delete;

  // Extracts every archive of Options; records EXIT_WARNING when nothing was extracted.
  void Run(ExtractOptions& Options);
  void ExtractOneArchive(ExtractOptions& Options);
  void InitArchiveState(ExtractOptions& Options, ArchiveReader& Reader);
  // Acts on the block ReadBlockHeader has just read (HeaderSize 0: none could be read).
  // Returns whether the extraction of the archive goes on.
  [[nodiscard]] bool ProcessBlock(ExtractOptions& Options, ArchiveReader& Reader,
                                  size_t HeaderSize);

  DataPipe Pipe;
  Unpacker Decoder;
  // Entries for which output was attempted (files and folders).
  uint32_t ExtractedCount = 0;
  bool PasswordRefused = false;
  PathBuffer ArchiveName;
  WidePathBuffer ArchiveNameW;
  PasswordBuffer Password;

  // Per archive.
  bool LastEntryExtracted = false;
  // An authenticity block or an "AV" sub-block was read: no later file entry is extracted.
  bool SealSeen = false;
  uint32_t MatchedCount = 0;
  bool OnlyExactMatches = true;
  // The output of the last file entry, relative to the current folder.
  PathBuffer OutputName;
  WidePathBuffer OutputNameW;

private:
  // Steps of ProcessBlock for a file or folder entry.
  [[nodiscard]] bool ProcessFileEntry(ExtractOptions& Options, ArchiveReader& Reader);
  [[nodiscard]] bool ExtractFolder(ArchiveReader& Reader, bool Extract);
  // Creates the output (or decides to decode without it), decodes and checks the entry.
  // Returns whether the entry's data was read (false: skip it).
  [[nodiscard]] bool ExtractFileData(ExtractOptions& Options, ArchiveReader& Reader,
                                     const char* EntryName, bool Extract, bool SkippedInSolid,
                                     uint32_t StoredAttributes);
};
