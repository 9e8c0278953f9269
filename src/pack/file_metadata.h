#pragma once
// What an entry carries besides its data: its security descriptor ("ACL" sub-block) and its
// alternate data streams ("STM" sub-blocks, one per stream), written right after the entry.
// Windows reads both from the file itself. Linux has no such descriptors, and its streams are
// the file's "user." extended attributes; a descriptor can be given from a file instead (for
// tests and for installers built on Linux).

#include "pack/archive_writer.h"

#include <cstdint>
#include <string>
#include <vector>

// One alternate stream: its name as stored (":" and the name, UTF-16) and its contents.
struct FileStream {
  std::u16string Name;
  std::vector<uint8_t> Data;
};

struct MetadataChoice {
  // Store each file's descriptor: its own, or FixedDescriptor when that is given.
  bool Security = false;
  bool Streams = false;
  // Store FixedDescriptor (from --security-file) for every entry instead of its own; it is
  // stored as it is, even when it is no descriptor at all (tests of the extraction's checks).
  bool UseFixedDescriptor = false;
  std::vector<uint8_t> FixedDescriptor;
};

// Reads the descriptor file of --security-file into Choice and turns Security on. False with
// Error when the file cannot be read.
[[nodiscard]] bool LoadDescriptorFile(const std::string& Path, const std::u16string& PathW,
                                      MetadataChoice& Choice, std::string& Error);

// Whether this system can read a file's own descriptor.
[[nodiscard]] bool CanReadFileDescriptors();

// The file's descriptor (owner, group and discretionary list) in self-relative form. Path is
// in the core's form ("\" separators), PathW its wide twin or empty.
[[nodiscard]] bool ReadFileDescriptor(const std::string& Path, const std::u16string& PathW,
                                      std::vector<uint8_t>& Out, std::string& Error);

// The file's streams that an extraction can restore; streams of other names are left out
// and named in Skipped. False (with Error) when the system failed to list or read them.
[[nodiscard]] bool ReadFileStreams(const std::string& Path, const std::u16string& PathW,
                                   std::vector<FileStream>& Out, std::vector<std::string>& Skipped,
                                   std::string& Error);

// A stream name that an extraction accepts: ":" and 1 to 255 units without "\", "/", ":" or 0.
[[nodiscard]] bool IsStorableStreamName(const std::u16string& Name);

// The sub-block fields of a descriptor, and of a stream named Name (stored after the name
// field as little-endian UTF-16).
[[nodiscard]] EntryFields SecurityFields();
[[nodiscard]] EntryFields StreamFields(const std::u16string& Name);

// Writes the chosen sub-blocks of the entry just written for the file at Path, with Options
// (a cipher, say). False with Error when a descriptor or a stream could not be read or
// written; Skipped gets the streams left out.
[[nodiscard]] bool WriteEntryMetadata(ArchiveWriter& Writer, const MetadataChoice& Choice,
                                      const std::string& Path, const std::u16string& PathW,
                                      const EntryOptions& Options,
                                      std::vector<std::string>& Skipped, std::string& Error);
