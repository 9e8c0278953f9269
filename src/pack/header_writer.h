#pragma once
// Builds the bytes of every block header of the archive format, with the check value, from
// plain field values. Pure: the archive writer decides sizes, CRCs and placement.

#include "archive/block_format.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// How the name field holds the name.
enum class NameForm {
  OEM,          // the narrow name only (OEM code page)
  UTF8,         // the wide name as UTF-8, without a zero byte
  ENCODED_WIDE, // the narrow name, a zero byte and the wide name encoded against it
};

// One extended-time slot. The modification slot's date and time are the header's DosTime.
struct StoredTime {
  bool Present = false;
  uint32_t DosTime = 0;
  // The time has an odd second, which the MS-DOS value cannot hold.
  bool OddSecond = false;
  // 100-nanosecond units within the second (24 bits are stored; trailing zero bytes are left
  // out).
  uint32_t Fraction = 0;
};

struct EntryFields {
  uint8_t Type = FILE_BLOCK; // FILE_BLOCK or SUB_BLOCK
  // Flag bits beyond those derived from the fields below: FILE_SPLIT_BEFORE, FILE_SPLIT_AFTER,
  // FILE_ENCRYPTED, FILE_PARTIAL_CHECK, FILE_SOLID, the window bits (FILE_FOLDER), FILE_VERSION.
  uint16_t Flags = 0;
  uint64_t PackedSize = 0;
  uint64_t UnpackedSize = 0;
  // Writes the 64-bit size halves even for small sizes.
  bool ForceLarge = false;
  // Writes 0xFFFFFFFF as the unpacked size: the size was not recorded.
  bool SizeNotRecorded = false;
  uint8_t HostSystem = HOST_WIN32;
  uint32_t DataCrc = 0;
  uint32_t DosTime = 0;
  uint8_t UnpackVersion = 20;
  uint8_t Method = METHOD_STORED;
  uint32_t Attributes = 0;
  std::string Name; // narrow, OEM code page, "\" separators
  std::u16string WideName;
  NameForm Form = NameForm::OEM;
  // SUB_BLOCK only: bytes kept in the header after the name (the stream name of "STM").
  std::vector<uint8_t> SubBlockData;
  bool HasSalt = false;
  std::array<uint8_t, SALT_SIZE> Salt{};
  StoredTime Times[EXT_TIME_SLOTS];
  // Bytes after the last field; with FILE_PARTIAL_CHECK the check does not cover them.
  std::vector<uint8_t> Trailing;
  // Stores a wrong check value (tests of damaged archives).
  bool BreakCheck = false;
};

// The name field and the flags it implies (FILE_WIDE_NAME), as the writer stores them.
[[nodiscard]] std::vector<uint8_t> BuildNameField(const EntryFields& Fields);
// The whole header of a file entry or sub-block.
[[nodiscard]] std::vector<uint8_t> BuildEntryHeader(const EntryFields& Fields);
// True when the sizes need the 64-bit halves.
[[nodiscard]] bool NeedsLargeSizes(const EntryFields& Fields);

struct MainFields {
  uint16_t Flags = 0;
  // Written when MAIN_HAS_ENCRYPTION_VERSION is set and MAIN_OLD_COMMENT is not.
  uint8_t EncryptionVersion = 0;
  // With MAIN_OLD_COMMENT: the text of an old-style comment block placed inside the main area.
  std::vector<uint8_t> OldComment;
  bool BreakCheck = false;
};
[[nodiscard]] std::vector<uint8_t> BuildMainHeader(const MainFields& Fields);

// Blocks the reader does not decode: old comments, authenticity and signature blocks, and
// any other type.
struct OtherBlockFields {
  uint8_t Type = AV_BLOCK;
  uint16_t Flags = 0;
  // Header bytes after the common header (and after the data size when there is one).
  std::vector<uint8_t> Body;
  // With DATA_SIZE_FLAG (set automatically when DataSize is not 0): the size of the data area
  // that follows the header.
  uint32_t DataSize = 0;
  bool BreakCheck = false;
};
[[nodiscard]] std::vector<uint8_t> BuildOtherBlock(const OtherBlockFields& Fields);

struct EndFields {
  uint16_t Flags = 0; // END_NEXT_VOLUME, END_DATA_CRC, END_ZERO_TAIL, END_VOLUME_NUMBER
  uint32_t ArchiveDataCrc = 0;
  uint16_t VolumeNumber = 0;
  bool BreakCheck = false;
};
[[nodiscard]] std::vector<uint8_t> BuildEndHeader(const EndFields& Fields);

// The largest header the 16-bit HeaderSize can describe.
constexpr size_t MAX_HEADER_SIZE = 0xFFFF;
