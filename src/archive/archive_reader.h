#pragma once
// The open archive: a file that finds the archive by its signature (the archive may be joined
// to the program that reads it), reads one block header at a time, checks it and, for archives
// with encrypted headers, decrypts it. It keeps the decoded main header, the last file header,
// the last sub-block header and the end flags for the code that acts on them; entry data is
// read by the caller through the file position after ReadBlockHeader.

#include "archive/archive_options.h"
#include "archive/block_format.h"
#include "archive/reader_fault.h"
#include "base/bounded_string.h"
#include "base/dyn_array.h"
#include "base/wide.h"
#include "fs/file.h"
#include "fs/file_time.h"

#include <cstddef>
#include <cstdint>

class HeaderDecryptor;

struct CommonHeader {
  uint16_t HeaderCheck = 0;
  uint8_t BlockType = 0;
  uint16_t Flags = 0;
  uint16_t HeaderSize = 0;
};

struct ArchiveHeader : CommonHeader {
  // Present with MAIN_HAS_ENCRYPTION_VERSION and without MAIN_OLD_COMMENT; else 0.
  uint8_t EncryptionVersion = 0;
};

// A FILE_BLOCK or SUB_BLOCK header. Names are cut to NAME_CAPACITY - 1 units; Name is in the
// OEM code page, WideName is empty unless the header carries a wide form.
struct EntryHeader : CommonHeader {
  uint64_t PackedSize = 0;
  uint64_t UnpackedSize = 0;
  uint8_t HostSystem = 0;
  uint32_t DataCrc = 0;
  uint32_t DosTime = 0;
  uint8_t UnpackVersion = 0;
  uint8_t Method = 0;
  uint16_t NameLength = 0;
  uint32_t Attributes = 0;
  BoundedString<char, NAME_CAPACITY> Name;
  BoundedString<WideChar, NAME_CAPACITY> WideName;
  // SUB_BLOCK only: the header bytes between the name field and the salt.
  DynArray<uint8_t> SubBlockData;
  uint8_t Salt[SALT_SIZE] = {};
  // ModTime starts from DosTime; the others are unset unless the extended times give them.
  TimeValue ModTime;
  TimeValue CreateTime;
  TimeValue AccessTime;
  TimeValue ArchivalTime;
};

// The end-of-archive fields; the data CRC and volume number are kept for listing only.
struct EndHeader {
  uint16_t EndFlags = 0;
  uint32_t ArchiveDataCrc = 0;
  uint16_t VolumeNumber = 0;
};

class ArchiveReader : public FileObject {
  // Declared first: Options may refer to it.
  ArchiveOptions DefaultOptions;

public:
  // Without options the reader uses default options of its own.
  explicit ArchiveReader(ArchiveOptions* Options = nullptr);
  ~ArchiveReader() override;
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;

  // Opens the file (reporting "Cannot open %s") and recognises the archive; when it is not
  // one, reports message 120 and closes the file.
  [[nodiscard]] bool OpenChecked(const char* Name, const WideChar* NameW);
  // From the start of an open file: finds the signature, reads and checks the main header and
  // scans for a comment sub-block. Leaves the file at the first block after the main header.
  // False as well when the scan met an encrypted header that failed its check: the file is
  // closed then and LastFault is ENCRYPTED_CHECK (message 112 and EXIT_BAD_DATA given).
  [[nodiscard]] bool RecognizeArchive(bool TolerateDamagedMain);
  // RecognizeArchive, ending the run with message 120 and EXIT_FATAL when it fails (with
  // EXIT_BAD_DATA alone after a failed encrypted header).
  void CheckArchive(bool TolerateDamagedMain);

  // Reads the block header at the file position. Returns the header bytes read (without salt
  // and padding), 0 when no header could be read. The position then lies after the header
  // bytes; SkipToNextBlock moves it to NextBlockStart (to the end of the file when
  // NextBlockStart lies beyond it and the file system refuses the seek).
  [[nodiscard]] size_t ReadBlockHeader();
  void SkipToNextBlock();
  // Reads and skips blocks until one of Type; stops at an end block unless Type is END_BLOCK.
  [[nodiscard]] size_t FindBlock(uint8_t Type);
  // Reads and skips blocks until a sub-block whose name is Name (exact); stops at the end block.
  [[nodiscard]] size_t FindSubBlock(const char* Name);

  // About the file header last read.
  [[nodiscard]] bool IsFolderEntry() const;
  [[nodiscard]] bool IsLabelEntry() const;
  // For foreign hosts, replaces the attributes by ATTRIBUTE_DIRECTORY or ATTRIBUTE_ARCHIVE.
  void FixAttributes();

  ArchiveOptions& Options;

  uint32_t CurrentBlockType = 0;
  CommonHeader CurrentHeader;
  ArchiveHeader MainHeader;
  EntryHeader FileHeader;
  EntryHeader SubHeader;
  EndHeader EndBlock;
  int64_t BlockStart = 0;
  int64_t NextBlockStart = 0;
  uint32_t SignaturePos = 0;
  bool IsSolid = false;
  bool HasComment = false;
  bool HeadersEncrypted = false;
  // Set when any header of this archive failed its check or was invalid; never cleared.
  bool BrokenHeader = false;
  // A reader that looks ahead of another on the same archive: its header faults fail the read
  // (BrokenHeader, LastFault) but are neither reported nor given an exit code, since the
  // reader that extracts reports them when it gets there. Encrypted headers are not for it.
  bool Silent = false;
  // The check value over all bytes read for the last header.
  uint16_t ComputedCheck = 0;
  // Why the last failing read or recognition failed (for tests and fuzzing).
  ReaderFault LastFault = ReaderFault::NONE;

private:
  class HeaderBuffer;
  [[nodiscard]] bool FindSignature();
  [[nodiscard]] bool ObtainHeaderKey(uint8_t* Salt);
  void DecodeEntry(HeaderBuffer& Buffer, EntryHeader& Entry, bool IsFile);
  [[nodiscard]] bool AcceptEncryptedMismatch();
  [[nodiscard]] size_t FailHeader(ReaderFault Fault);
  // A wrong password (or damage) found in an encrypted header: reports it and closes the file.
  [[nodiscard]] size_t FailEncryptedCheck();

  DynArray<uint8_t> Bytes;
};
