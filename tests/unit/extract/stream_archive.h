#pragma once
// Sub-blocks with data for the stream and security tests, appended to a test_archive::Builder:
// "ACL" with descriptor bytes, "STM" with a stored stream name (any bytes, hostile ones too).

#include "archive/block_format.h"
#include "base/crc32.h"
#include "unit/extract/test_archive.h"

#include <cstdint>
#include <string>
#include <vector>

namespace stream_archive {

// The stored form of a stream name: UTF-16 little-endian.
inline std::string StoredName(const std::u16string& Name) {
  std::string Bytes;
  for (const char16_t C : Name) {
    Bytes.push_back(char(C & 0xFF));
    Bytes.push_back(char(C >> 8));
  }
  return Bytes;
}

struct SubBlock {
  std::string Name;
  std::string Data;
  // Header bytes after the name field (the stream name of "STM").
  std::string Extra;
  bool WrongCrc = false;
  // Not 0: the unpacked size the header claims, whatever the data.
  uint32_t ClaimedSize = 0;
};

inline void AddSub(test_archive::Builder& Archive, const SubBlock& S) {
  std::vector<uint8_t> H(ENTRY_FIXED_SIZE, 0);
  auto Put32 = [&H](size_t At, uint32_t V) {
    for (int I = 0; I < 4; I++)
      H[At + size_t(I)] = uint8_t(V >> (8 * I));
  };
  Put32(OFFSET_PACKED_SIZE, uint32_t(S.Data.size()));
  Put32(OFFSET_UNPACKED_SIZE, S.ClaimedSize != 0 ? S.ClaimedSize : uint32_t(S.Data.size()));
  H[OFFSET_HOST_SYSTEM] = HOST_WIN32;
  Put32(OFFSET_DATA_CRC, ~Crc32(0xFFFFFFFF, S.Data.data(), S.Data.size()) ^ (S.WrongCrc ? 1 : 0));
  H[OFFSET_UNPACK_VERSION] = 20;
  H[OFFSET_METHOD] = METHOD_STORED;
  H[OFFSET_NAME_LENGTH] = uint8_t(S.Name.size());
  H.insert(H.end(), S.Name.begin(), S.Name.end());
  H.insert(H.end(), S.Extra.begin(), S.Extra.end());
  const uint16_t Flags = FILE_ALWAYS;
  H[OFFSET_BLOCK_TYPE] = SUB_BLOCK;
  H[OFFSET_FLAGS] = uint8_t(Flags);
  H[OFFSET_FLAGS + 1] = uint8_t(Flags >> 8);
  H[OFFSET_HEADER_SIZE] = uint8_t(H.size());
  H[OFFSET_HEADER_SIZE + 1] = uint8_t(H.size() >> 8);
  const uint16_t Check = HeaderCheckValue(H.data(), H.size());
  H[OFFSET_HEADER_CHECK] = uint8_t(Check);
  H[OFFSET_HEADER_CHECK + 1] = uint8_t(Check >> 8);
  Archive.Bytes.insert(Archive.Bytes.end(), H.begin(), H.end());
  Archive.Bytes.insert(Archive.Bytes.end(), S.Data.begin(), S.Data.end());
}

inline void AddStream(test_archive::Builder& Archive, const std::u16string& Name,
                      const std::string& Data) {
  AddSub(Archive, {.Name = SUB_STREAM, .Data = Data, .Extra = StoredName(Name)});
}

inline void AddSecurity(test_archive::Builder& Archive, const std::string& Descriptor) {
  AddSub(Archive, {.Name = SUB_SECURITY, .Data = Descriptor});
}

} // namespace stream_archive
