#pragma once
// The on-disk block format, shared by the reader (archive/) and the writer (pack/): the
// signature, block types, flag bits, fixed field offsets and the header check value.
//
// An archive is the 7-byte signature, the main header, then blocks, each starting where the
// previous one ends. Every block starts with a 7-byte common header; all numbers are
// little-endian. File positions are offsets in the file that holds the archive, which may be
// preceded by any data (the self-extractor itself).

#include <cstddef>
#include <cstdint>

// --- Signature -------------------------------------------------------------------------------

constexpr size_t SIGNATURE_SIZE = 7;
// The reader searches this many bytes of the file (from offset 7) for the signature; the last
// 16 are never read, so a signature starting after offset 524,272 is not found.
constexpr size_t SEARCH_WINDOW = 0x80000;

// The signature is never a constant in the image: the stub's own file is searched for it, so
// its bytes must appear nowhere before the joined archive. These build and test it at run time.
void MakeSignature(uint8_t* Out);
[[nodiscard]] bool IsSignature(const uint8_t* Bytes);

// --- Block types ------------------------------------------------------------------------------

enum BlockType : uint8_t {
  MAIN_BLOCK = 0x73,
  FILE_BLOCK = 0x74,
  COMMENT_BLOCK = 0x75,
  AV_BLOCK = 0x76,
  SIGN_BLOCK = 0x79,
  SUB_BLOCK = 0x7A,
  END_BLOCK = 0x7B,
};

// --- Common header ----------------------------------------------------------------------------

constexpr size_t COMMON_HEADER_SIZE = 7;
constexpr size_t OFFSET_HEADER_CHECK = 0;
constexpr size_t OFFSET_BLOCK_TYPE = 2;
constexpr size_t OFFSET_FLAGS = 3;
constexpr size_t OFFSET_HEADER_SIZE = 5;
// Blocks that the reader does not decode carry a 32-bit data size at offset 7 with this flag;
// file and sub-block headers always have it set.
constexpr uint16_t DATA_SIZE_FLAG = 0x8000;
constexpr size_t OFFSET_DATA_SIZE = 7;

// --- Main header ------------------------------------------------------------------------------

// The common header, a 16-bit and a 32-bit field that the reader skips, and the optional
// encryption version.
constexpr size_t MAIN_HEADER_SIZE = 13;
constexpr size_t OFFSET_ENCRYPTION_VERSION = 13;
// Blocks starting this far after the signature are encrypted in archives with encrypted headers.
constexpr size_t FIRST_ENCRYPTED_OFFSET = SIGNATURE_SIZE + MAIN_HEADER_SIZE;

enum : uint16_t {
  // The archive is one of several volumes; the reader tells volumes by the end block and the
  // file flags instead.
  MAIN_VOLUME = 0x0001,
  // An old-style comment block lies right after the first 13 bytes of the main header.
  MAIN_OLD_COMMENT = 0x0002,
  MAIN_SOLID = 0x0008,
  // Volumes are named name.partN.vok rather than name.vNN.
  MAIN_NEW_NUMBERING = 0x0010,
  MAIN_HEADERS_ENCRYPTED = 0x0080,
  MAIN_HAS_ENCRYPTION_VERSION = 0x0200,
};
// Encryption versions above this make the archive unsupported.
constexpr uint8_t MAX_ENCRYPTION_VERSION = 36;
// From this version on, header keys are derived with the input-preserving hash variant.
constexpr uint8_t PRESERVING_ENCRYPTION_VERSION = 36;

// --- File and sub-block headers ---------------------------------------------------------------

constexpr size_t OFFSET_PACKED_SIZE = 7;
constexpr size_t OFFSET_UNPACKED_SIZE = 11;
constexpr size_t OFFSET_HOST_SYSTEM = 15;
constexpr size_t OFFSET_DATA_CRC = 16;
constexpr size_t OFFSET_DOS_TIME = 20;
constexpr size_t OFFSET_UNPACK_VERSION = 24;
constexpr size_t OFFSET_METHOD = 25;
constexpr size_t OFFSET_NAME_LENGTH = 26;
constexpr size_t OFFSET_ATTRIBUTES = 28;
constexpr size_t OFFSET_PACKED_SIZE_HIGH = 32;
constexpr size_t OFFSET_UNPACKED_SIZE_HIGH = 36;
constexpr size_t ENTRY_FIXED_SIZE = 32;
constexpr size_t ENTRY_LARGE_FIXED_SIZE = 40;

enum : uint16_t {
  FILE_SPLIT_BEFORE = 0x0001, // continues from the previous volume
  FILE_SPLIT_AFTER = 0x0002,  // continues in the next volume
  FILE_ENCRYPTED = 0x0004,
  // The header check covers the header only up to the end of the last decoded field.
  FILE_PARTIAL_CHECK = 0x0008,
  FILE_SOLID = 0x0010,
  FILE_WINDOW_MASK = 0x00E0,
  FILE_FOLDER = 0x00E0, // all three window bits set
  FILE_LARGE = 0x0100,  // the high halves of both sizes are present
  FILE_WIDE_NAME = 0x0200,
  FILE_SALT = 0x0400,
  FILE_VERSION = 0x0800, // the name ends in a ";n" version suffix
  FILE_EXT_TIME = 0x1000,
  FILE_ALWAYS = DATA_SIZE_FLAG,
};

constexpr uint8_t METHOD_STORED = 0x30;
constexpr uint8_t METHOD_BEST = 0x35;
// Methods the decoder reads; a stored entry is accepted with any version.
constexpr uint8_t UNPACK_VERSION_29 = 29;
constexpr uint8_t UNPACK_VERSION_36 = 36;
// Entries below this version mark folders by attribute 0x10 only.
constexpr uint8_t FIRST_FOLDER_FLAG_VERSION = 20;

// An unpacked size low half of 0xFFFFFFFF without FILE_LARGE means "not recorded".
constexpr uint32_t SIZE_NOT_RECORDED = 0xFFFFFFFF;
constexpr uint64_t UNRECORDED_UNPACKED_SIZE = uint64_t(0x7FFFFFFF) << 32;

constexpr size_t SALT_SIZE = 8;
// The reader takes at most this many bytes of a name field; a narrow or wide name keeps at most
// NAME_CAPACITY - 1 units.
constexpr size_t MAX_NAME_FIELD = 4095;
constexpr size_t NAME_CAPACITY = 1024;

// Host systems. 0 to 2 keep MS-DOS/Windows attributes; from HOST_UNIX on the attributes are
// replaced by ATTRIBUTE_DIRECTORY or ATTRIBUTE_ARCHIVE before use, and from HOST_FIRST_FOREIGN on
// already when reading.
enum : uint8_t {
  HOST_MSDOS = 0,
  HOST_WIN32 = 2,
  HOST_UNIX = 3,
  HOST_FIRST_FOREIGN = 6,
};
constexpr uint8_t HOST_LAST_DOS_FORM = 2;

// With a host of the MS-DOS form, this attribute marks a volume label entry, which extraction
// skips. The other attribute values are those of fs/file_attributes.h.
constexpr uint32_t LABEL_ATTRIBUTE = 0x08;

// Extended times: a 16-bit word with one nibble per slot, modification first (bits 12-15).
enum ExtTimeSlot : int {
  TIME_MODIFIED = 0,
  TIME_CREATED = 1,
  TIME_ACCESSED = 2,
  TIME_ARCHIVED = 3
};
constexpr int EXT_TIME_SLOTS = 4;
constexpr unsigned EXT_TIME_PRESENT = 0x8; // bit 3 of a nibble
constexpr unsigned EXT_TIME_ODD_SECOND = 0x4;
constexpr unsigned EXT_TIME_BYTES_MASK = 0x3;
[[nodiscard]] constexpr unsigned ExtTimeNibble(uint16_t Flags, int Slot) {
  return (Flags >> ((3 - Slot) * 4)) & 0xF;
}

// Sub-block names.
constexpr const char* SUB_COMMENT = "CMT";
constexpr const char* SUB_SECURITY = "ACL";
constexpr const char* SUB_STREAM = "STM";
constexpr const char* SUB_AUTHENTICITY = "AV";

// --- End-of-archive block ---------------------------------------------------------------------

enum : uint16_t {
  END_NEXT_VOLUME = 0x0001,
  END_DATA_CRC = 0x0002,
  // An encrypted end header that fails its check is accepted when zeros precede the position.
  END_ZERO_TAIL = 0x0004,
  END_VOLUME_NUMBER = 0x0008,
};

// --- Old-style comment block ------------------------------------------------------------------

// Read with exactly this many bytes after the common header, whatever its HeaderSize.
constexpr size_t OLD_COMMENT_READ = 6;

// --- Encrypted headers ------------------------------------------------------------------------

constexpr size_t CIPHER_BLOCK = 16;

// --- Header check -----------------------------------------------------------------------------

// Low 16 bits of the complemented CRC-32 of Header[2, Size): the type byte on. Size below 2
// gives the value for no bytes.
[[nodiscard]] uint16_t HeaderCheckValue(const uint8_t* Header, size_t Size);
