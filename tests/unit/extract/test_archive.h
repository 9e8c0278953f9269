#pragma once
// A small archive builder for the extraction tests: the signature, a main header, file and
// folder entries with stored data, other blocks and the end block, with the fields set
// directly so that damaged and hostile headers are as easy to make as good ones.

#include "archive/block_format.h"
#include "base/crc32.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace test_archive {

struct Entry {
  std::string Name; // OEM; "\" or "/" separators
  std::string Data;
  uint32_t Attributes = 0x20;
  uint16_t Flags = 0; // beyond FILE_ALWAYS and those the fields imply
  uint8_t HostSystem = HOST_WIN32;
  uint8_t UnpackVersion = 29;
  uint8_t Method = METHOD_STORED;
  uint32_t DosTime = 0x5A6B3C4D; // 2025-03-11 07:34:26
  bool Folder = false;
  // When set, the name field is this UTF-8 text and FILE_WIDE_NAME is set.
  std::string Utf8Name;
  bool WrongCrc = false;
  bool BreakCheck = false;
  // When set, these replace the sizes taken from Data (FILE_LARGE is added).
  bool OverrideSizes = false;
  uint64_t PackedSize = 0;
  uint64_t UnpackedSize = 0;
  // When set, Data holds packed bytes and these are the entry's bytes: its unpacked size and
  // CRC come from them.
  std::string Unpacked;
};

class Builder {
public:
  explicit Builder(uint16_t MainFlags = 0) {
    Bytes.resize(SIGNATURE_SIZE);
    MakeSignature(Bytes.data());
    std::vector<uint8_t> Header(MAIN_HEADER_SIZE, 0);
    Seal(Header, MAIN_BLOCK, MainFlags);
  }

  Builder& Add(const Entry& E) {
    uint16_t Flags = uint16_t(FILE_ALWAYS | E.Flags);
    if (E.Folder) Flags |= FILE_FOLDER;
    const std::string NameField = E.Utf8Name.empty() ? E.Name : E.Utf8Name;
    if (!E.Utf8Name.empty()) Flags |= FILE_WIDE_NAME;
    const std::string& Content = E.Unpacked.empty() ? E.Data : E.Unpacked;
    uint64_t Packed = E.Data.size();
    uint64_t Unpacked = Content.size();
    if (E.OverrideSizes) {
      Packed = E.PackedSize;
      Unpacked = E.UnpackedSize;
      Flags |= FILE_LARGE;
    }
    std::vector<uint8_t> H(ENTRY_FIXED_SIZE, 0);
    Put32(H, OFFSET_PACKED_SIZE, uint32_t(Packed));
    Put32(H, OFFSET_UNPACKED_SIZE, uint32_t(Unpacked));
    H[OFFSET_HOST_SYSTEM] = E.HostSystem;
    uint32_t Crc = ~Crc32(0xFFFFFFFF, Content.data(), Content.size());
    if (E.WrongCrc) Crc ^= 1;
    Put32(H, OFFSET_DATA_CRC, Crc);
    Put32(H, OFFSET_DOS_TIME, E.DosTime);
    H[OFFSET_UNPACK_VERSION] = E.UnpackVersion;
    H[OFFSET_METHOD] = E.Method;
    H[OFFSET_NAME_LENGTH] = uint8_t(NameField.size());
    H[OFFSET_NAME_LENGTH + 1] = uint8_t(NameField.size() >> 8);
    Put32(H, OFFSET_ATTRIBUTES, E.Attributes);
    if ((Flags & FILE_LARGE) != 0) {
      H.resize(ENTRY_LARGE_FIXED_SIZE);
      Put32(H, OFFSET_PACKED_SIZE_HIGH, uint32_t(Packed >> 32));
      Put32(H, OFFSET_UNPACKED_SIZE_HIGH, uint32_t(Unpacked >> 32));
    }
    H.insert(H.end(), NameField.begin(), NameField.end());
    Seal(H, FILE_BLOCK, Flags, E.BreakCheck);
    Bytes.insert(Bytes.end(), E.Data.begin(), E.Data.end());
    return *this;
  }

  // A block the reader does not decode (AV_BLOCK, SIGN_BLOCK, ...), without data.
  Builder& Other(uint8_t Type) {
    std::vector<uint8_t> H(COMMON_HEADER_SIZE, 0);
    Seal(H, Type, 0);
    return *this;
  }

  // A sub-block named Name with no data.
  Builder& Sub(const std::string& Name) {
    std::vector<uint8_t> H(ENTRY_FIXED_SIZE, 0);
    H[OFFSET_NAME_LENGTH] = uint8_t(Name.size());
    H.insert(H.end(), Name.begin(), Name.end());
    Seal(H, SUB_BLOCK, FILE_ALWAYS);
    return *this;
  }

  Builder& End(uint16_t Flags = 0) {
    std::vector<uint8_t> H(COMMON_HEADER_SIZE, 0);
    Seal(H, END_BLOCK, Flags);
    return *this;
  }

  // Writes Prefix (a program, say) followed by the archive.
  void Save(const std::string& Path, const std::vector<uint8_t>& Prefix = {}) const {
    FILE* F = std::fopen(Path.c_str(), "wb");
    if (F == nullptr) return;
    std::fwrite(Prefix.data(), 1, Prefix.size(), F);
    std::fwrite(Bytes.data(), 1, Bytes.size(), F);
    std::fclose(F);
  }

  std::vector<uint8_t> Bytes;

private:
  static void Put32(std::vector<uint8_t>& H, size_t At, uint32_t V) {
    for (int I = 0; I < 4; I++)
      H[At + size_t(I)] = uint8_t(V >> (8 * I));
  }

  void Seal(std::vector<uint8_t>& H, uint8_t Type, uint16_t Flags, bool Break = false) {
    H[OFFSET_BLOCK_TYPE] = Type;
    H[OFFSET_FLAGS] = uint8_t(Flags);
    H[OFFSET_FLAGS + 1] = uint8_t(Flags >> 8);
    H[OFFSET_HEADER_SIZE] = uint8_t(H.size());
    H[OFFSET_HEADER_SIZE + 1] = uint8_t(H.size() >> 8);
    uint16_t Check = HeaderCheckValue(H.data(), H.size());
    if (Break) Check ^= 0x5555;
    H[OFFSET_HEADER_CHECK] = uint8_t(Check);
    H[OFFSET_HEADER_CHECK + 1] = uint8_t(Check >> 8);
    Bytes.insert(Bytes.end(), H.begin(), H.end());
  }
};

} // namespace test_archive
