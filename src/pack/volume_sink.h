#pragma once
// Writing an archive as volumes of a given size. The sink goes to the current volume's file;
// attached to an ArchiveWriter it makes the writer split: when a volume is full, the entry
// whose data is being written gets a part header with FILE_SPLIT_AFTER and the CRC of the
// part's packed data, the volume ends with an end block announcing the next one, and the next
// volume (its own signature and main header) goes on with a header flagged FILE_SPLIT_BEFORE.
// Encrypted data goes on in the same cipher chain, split at 16-byte units. Every volume's end
// block carries its number; headers never cross a volume boundary, and neither does a
// sub-block (the extractor reads one from a single volume).
//
// Volume names follow archive/volume_names.h from the first volume's name, so that the
// extractor finds each next volume from the one before.

#include "fs/file.h"
#include "pack/archive_sink.h"
#include "pack/archive_writer.h"
#include "pack/file_sink.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct VolumeSettings {
  // The largest size of a volume file (the first one's self-extractor included); 0: one
  // archive, no volumes.
  uint64_t Size = 0;
  // name.vok, name.v00, name.v01, ... instead of name.part1.vok, name.part2.vok, ...
  bool OldNumbering = false;
};

// The first volume's name for the archive name Name: ".part1" before the extension with the
// new numbering (data.vok gives data.part1.vok, setup.exe setup.part1.exe, setup
// setup.part1); a name that already has a part number, and any name with the old numbering,
// stays as it is.
[[nodiscard]] std::string FirstVolumeName(const std::string& Name, bool OldNumbering);

// Takes a size such as 100000, 100k, 1m or 700m (k, m and g are powers of 1024). False for
// anything else, and for 0.
[[nodiscard]] bool ParseVolumeSize(const std::string& Text, uint64_t& Size);

struct VolumeInfo {
  std::string Name;
  uint64_t Size = 0;
};

class VolumeSink final : public ArchiveSink {
public:
  // First is open for writing and positioned at its end (after a self-extractor, say); its
  // Path is the first volume's name. Later volumes are created when they are needed, the
  // first stays open for the caller.
  VolumeSink(FileObject& First, const VolumeSettings& Settings);
  ~VolumeSink() override;
  VolumeSink(const VolumeSink&) = delete;
  VolumeSink& operator=(const VolumeSink&) = delete;

  // Makes Writer, which writes into this sink, split into volumes; without a volume size it
  // writes one archive, as into a FileSink.
  void Attach(ArchiveWriter& Writer);

  [[nodiscard]] bool Write(const uint8_t* Data, size_t Size) override;
  [[nodiscard]] bool WriteAt(uint64_t Position, const uint8_t* Data, size_t Size) override;
  // The end of the current volume.
  [[nodiscard]] uint64_t End() const override;
  [[nodiscard]] std::string ErrorText() const override { return Error; }

  // Every volume written so far, the current one with its size so far.
  [[nodiscard]] std::vector<VolumeInfo> Volumes() const;

  // What the attached writer calls while it splits. Each returns false with ErrorText set.
  // The main header of every volume: adds MAIN_VOLUME and the numbering to Main.
  [[nodiscard]] bool TakeMainFields(ArchiveWriter& Writer, MainFields& Main);
  // An entry or sub-block whose fields the writer has prepared (method, version, salt, cipher
  // chain begun, ForceLarge decided).
  [[nodiscard]] bool AddEntry(ArchiveWriter& Writer, EntryFields& Fields, ByteSource* Data,
                              const EntryOptions& Options, EntryEncoder& Encoder);
  // Room for a block that is never split: HeaderBytes (before sealing) and DataBytes after it.
  [[nodiscard]] bool MakeRoom(ArchiveWriter& Writer, size_t HeaderBytes, uint64_t DataBytes);
  // The last volume's end block.
  [[nodiscard]] bool WriteEndBlock(ArchiveWriter& Writer, const EndFields& Fields);

private:
  struct OpenEntry;
  class PartOutput;

  [[nodiscard]] bool Fail(std::string Why);
  [[nodiscard]] uint64_t SealedSize(const ArchiveWriter& Writer, size_t Bytes) const;
  [[nodiscard]] uint64_t EndReserve(const ArchiveWriter& Writer) const;
  // Bytes left in the current volume before its end block, and in a volume just begun.
  [[nodiscard]] uint64_t RoomLeft(const ArchiveWriter& Writer) const;
  [[nodiscard]] uint64_t FreshRoom(const ArchiveWriter& Writer) const;
  // Needed bytes in this volume, else in the next; Movable: the block may go to the next one.
  [[nodiscard]] bool Reserve(ArchiveWriter& Writer, uint64_t Needed, bool Movable,
                             const std::string& What);
  [[nodiscard]] bool EndVolumeAndBeginNext(ArchiveWriter& Writer);
  [[nodiscard]] bool WriteEnd(ArchiveWriter& Writer, EndFields Fields);
  [[nodiscard]] bool SplitEntry(ArchiveWriter& Writer, OpenEntry& Entry);
  [[nodiscard]] bool FixEarlierParts(ArchiveWriter& Writer, const OpenEntry& Entry);
  void RemoveVolumes();

  FileObject& First;
  VolumeSettings Settings;
  // The volume being written: First or LaterFile.
  FileObject* Current;
  std::unique_ptr<FileObject> LaterFile;
  std::unique_ptr<FileSink> CurrentSink;
  // Volumes whose end block is written, with their sizes.
  std::vector<VolumeInfo> Finished;
  uint16_t Number = 0;
  MainFields Main;
  // File entries written so far: a sub-block before the first (the comment) stays in the
  // first volume.
  uint32_t FileEntries = 0;
  std::string Error;
};
