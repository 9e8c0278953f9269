#pragma once
// The pipe between an archive's data area and the place the unpacked bytes go. Its reading
// side hands packed bytes to the decoder or the stored copy: from the archive file's current
// position, never beyond the data area, across volumes, decrypted, with progress and the
// user's cancel. Its writing side keeps the CRC-32 of the unpacked bytes and writes them to
// the output file, or discards them, or copies them into memory.

#include "crypt/data_decryption.h"
#include "unpack/unpack_io.h"

#include <cstddef>
#include <cstdint>

class ArchiveReader;
class FileObject;
struct EntryHeader;

// The stored copy moves this many bytes per step.
constexpr int32_t STORED_COPY_BLOCK = 65536;

class DataPipe final : public UnpackIo {
public:
  DataPipe() = default;
  DataPipe(const DataPipe&) = delete;
  DataPipe& operator=(const DataPipe&) = delete;

  // A null argument leaves its side as it was.
  void AttachFiles(ArchiveReader* Source, FileObject* Output);
  // Version: the unpack version of encrypted data, 0 for data that is not encrypted. Salt is
  // null when the header has none.
  void SetDecryption(uint32_t Version, const char* Password, const uint8_t* Salt, bool Version36);
  // From now on unpacked bytes are copied into Buffer; a block larger than the room left is
  // dropped whole (the caller sized the buffer).
  void DeliverToMemory(uint8_t* Buffer, size_t Size);
  // Counters to 0 and both CRCs to their start value, before each entry.
  void ResetEntryState();

  // Up to Count packed bytes of the current data area: 0 at its end, -1 when the source is
  // closed or the next volume cannot be opened. One file read per call, plus one per volume
  // boundary. Decrypted data is rounded up to 16 bytes in Data.
  [[nodiscard]] int32_t ReadPacked(uint8_t* Data, int32_t Count) override;
  void WriteUnpacked(const uint8_t* Data, size_t Count) override;
  // Copies a stored entry: never delivers more than UnpackedSize bytes, and stops when the
  // packed data is exhausted.
  void CopyStoredData(uint64_t UnpackedSize);
  // Delivers an entry that was decoded ahead, as the decoder would: in parts, with the
  // progress (as if its packed data were read along) and the user's cancel. Crc is the
  // running CRC of the bytes, worked out where they were decoded.
  void DeliverDecoded(const uint8_t* Data, size_t Size, uint32_t Crc);
  // While the entry is decoded elsewhere: PackedDone of its packed bytes are decoded. Shows
  // that as progress and lets the user cancel.
  void WaitingForDecoded(uint64_t PackedDone);

  ArchiveReader* SourceArchive = nullptr;
  FileObject* OutputFile = nullptr;
  uint64_t PackedLeft = 0;
  uint64_t PackedRead = 0;
  uint64_t UnpackedWritten = 0;
  // Running CRC-32 of the packed bytes of a part that continues in the next volume.
  uint32_t PartPackedCrc = 0xFFFFFFFF;
  uint32_t UnpackedCrc = 0xFFFFFFFF;
  // Length of the archive file, for the progress percentage.
  uint64_t ProgressTotal = 0;
  bool ContinuesInNextVolume = false;
  bool VolumeSwitchFailed = false;
  bool ProgressEnabled = true;
  // Count and check unpacked bytes, but do not write them.
  bool DiscardOutput = false;
  bool SkipUnpackedCrc = false;
  char CommandLetter = 0;
  // Whose flag FILE_SPLIT_AFTER is consulted; null: the source archive's current file header.
  EntryHeader* SplitFlagHeader = nullptr;

private:
  // The progress of the archive read so far: the entry's block start plus PackedRead.
  void ShowReadProgress();

  DataDecryption Decryption;
  uint8_t* MemoryTarget = nullptr;
  size_t MemoryLeft = 0;
  bool MemoryTargetOn = false;
};
