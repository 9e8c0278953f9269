#pragma once
// Helpers for the archive reader tests: hand-built blocks (independent of the archiver, so
// that the reader is checked against the format and not against our own writer), temporary
// archive files and a report sink that records what the user would see.

#include "archive/block_format.h"
#include "base/crc32.h"
#include "base/globals.h"
#include "base/report_sink.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace archive_test {

using Bytes = std::vector<uint8_t>;

inline void Put1(Bytes& B, uint32_t V) {
  B.push_back(uint8_t(V));
}
inline void Put2(Bytes& B, uint32_t V) {
  B.push_back(uint8_t(V));
  B.push_back(uint8_t(V >> 8));
}
inline void Put4(Bytes& B, uint32_t V) {
  for (int I = 0; I < 4; I++)
    B.push_back(uint8_t(V >> (8 * I)));
}
inline void PutText(Bytes& B, const std::string& S) {
  B.insert(B.end(), S.begin(), S.end());
}
inline void Append(Bytes& B, const Bytes& More) {
  B.insert(B.end(), More.begin(), More.end());
}

inline uint16_t Check(const Bytes& Header, size_t End) {
  return uint16_t(~Crc32(0xFFFFFFFF, Header.data() + 2, End - 2));
}

// A block of Type and Flags whose header bytes after the common header are Body. HeaderSize
// is the real size unless given; the check covers CheckEnd bytes (all by default).
struct BlockFields {
  uint8_t Type = 0;
  uint16_t Flags = 0;
  Bytes Body;
  int HeaderSize = -1;
  size_t CheckEnd = 0;
  bool BreakCheck = false;
};
inline Bytes MakeBlock(const BlockFields& S) {
  Bytes B;
  Put2(B, 0);
  Put1(B, S.Type);
  Put2(B, S.Flags);
  Put2(B, S.HeaderSize >= 0 ? uint32_t(S.HeaderSize) : uint32_t(7 + S.Body.size()));
  Append(B, S.Body);
  const uint16_t C =
      uint16_t(Check(B, S.CheckEnd != 0 ? S.CheckEnd : B.size()) ^ (S.BreakCheck ? 0xFFFF : 0));
  B[0] = uint8_t(C);
  B[1] = uint8_t(C >> 8);
  return B;
}

inline Bytes Signature() {
  return {'V', 'o', 'k', '!', 0x1A, 0x07, 0x00};
}

inline Bytes MainBlock(uint16_t Flags = 0, int EncryptionVersion = -1, bool BreakCheck = false) {
  BlockFields S{MAIN_BLOCK, Flags, Bytes(6, 0)};
  if (EncryptionVersion >= 0) Put1(S.Body, uint32_t(EncryptionVersion));
  S.BreakCheck = BreakCheck;
  return MakeBlock(S);
}

inline Bytes EndBlock(uint16_t Flags = 0) {
  BlockFields S{END_BLOCK, Flags, {}};
  if (Flags & END_DATA_CRC) Put4(S.Body, 0x12345678);
  if (Flags & END_VOLUME_NUMBER) Put2(S.Body, 7);
  return MakeBlock(S);
}

// A file or sub-block header with its fields; Tail goes after the name field.
struct EntryFields {
  uint8_t Type = FILE_BLOCK;
  uint16_t Flags = 0;
  uint32_t PackedLow = 0;
  uint32_t UnpackedLow = 0;
  uint32_t PackedHigh = 0;
  uint32_t UnpackedHigh = 0;
  uint8_t Host = HOST_WIN32;
  uint32_t Crc = 0;
  uint32_t DosTime = 0;
  uint8_t Version = 20;
  uint8_t Method = METHOD_STORED;
  int NameLength = -1; // the name field's size unless given
  uint32_t Attributes = 0x20;
  Bytes NameField;
  Bytes Tail;
  int HeaderSize = -1;
  size_t CheckEnd = 0;
  bool BreakCheck = false;
};
inline Bytes MakeEntry(const EntryFields& E) {
  BlockFields S{E.Type, uint16_t(E.Flags | FILE_ALWAYS), {}};
  Put4(S.Body, E.PackedLow);
  Put4(S.Body, E.UnpackedLow);
  Put1(S.Body, E.Host);
  Put4(S.Body, E.Crc);
  Put4(S.Body, E.DosTime);
  Put1(S.Body, E.Version);
  Put1(S.Body, E.Method);
  Put2(S.Body, E.NameLength >= 0 ? uint32_t(E.NameLength) : uint32_t(E.NameField.size()));
  Put4(S.Body, E.Attributes);
  if (E.Flags & FILE_LARGE) {
    Put4(S.Body, E.PackedHigh);
    Put4(S.Body, E.UnpackedHigh);
  }
  Append(S.Body, E.NameField);
  Append(S.Body, E.Tail);
  S.HeaderSize = E.HeaderSize;
  S.CheckEnd = E.CheckEnd;
  S.BreakCheck = E.BreakCheck;
  return MakeBlock(S);
}
inline Bytes NameBytes(const std::string& S) {
  return Bytes(S.begin(), S.end());
}

// A stored file entry followed by its data.
inline Bytes StoredFile(const std::string& Name, const std::string& Data, uint16_t Flags = 0) {
  EntryFields E;
  E.Flags = Flags;
  E.PackedLow = E.UnpackedLow = uint32_t(Data.size());
  E.Crc = ~Crc32(0xFFFFFFFF, Data.data(), Data.size());
  E.NameField = NameBytes(Name);
  Bytes B = MakeEntry(E);
  PutText(B, Data);
  return B;
}

inline Bytes Concat(std::initializer_list<Bytes> Parts) {
  Bytes B;
  for (const Bytes& P : Parts)
    Append(B, P);
  return B;
}

// A file in a fresh folder under the system's temporary folder, removed with the object.
// CTest runs every test in a process of its own, in parallel: the test's own name keeps
// their folders apart.
inline std::string CurrentTestName() {
  const ::testing::TestInfo* Info = ::testing::UnitTest::GetInstance()->current_test_info();
  if (Info == nullptr)
    return "none";
  std::string Name = std::string(Info->test_suite_name()) + "." + Info->name();
  for (char& C : Name)
    if (C == '/')
      C = '_';
  return Name;
}

class TempFile {
public:
  explicit TempFile(const Bytes& Content, const std::string& Name = "test.vok") {
    static int Counter = 0;
    Folder =
        std::filesystem::temp_directory_path() /
        ("vok-archive-test-" + CurrentTestName() + "-" + std::to_string(Counter++));
    std::filesystem::create_directories(Folder);
    PathText = (Folder / Name).string();
    std::ofstream(PathText, std::ios::binary)
        .write(reinterpret_cast<const char*>(Content.data()), std::streamsize(Content.size()));
  }
  ~TempFile() {
    std::error_code Ignored;
    std::filesystem::remove_all(Folder, Ignored);
  }
  const char* Path() const { return PathText.c_str(); }

private:
  std::filesystem::path Folder;
  std::string PathText;
};

// Records the log; knows the texts of the messages the reader shows.
class RecordingSink : public ReportSink {
public:
  RecordingSink() { Previous = InstallReportSink(this); }
  ~RecordingSink() override { InstallReportSink(Previous); }

  void LoadString(MessageId Id, char* Buffer, size_t Capacity) override {
    const char* Text = "";
    switch (Id) {
    case 103:
      Text = "Unexpected end of archive";
      break;
    case 104:
      Text = "The file \"%s\" header is corrupt";
      break;
    case 109:
      Text = "Cannot open %s";
      break;
    case 112:
      Text = "CRC failed in the encrypted file %s (wrong password ?)";
      break;
    case 120:
      Text = "The archive is either in unknown format or damaged";
      break;
    case 124:
      Text = "The archive header is corrupt";
      break;
    default:
      break;
    }
    std::snprintf(Buffer, Capacity, "%s", Text);
  }
  void AppendToLog(const char* Text, bool Highlighted) override {
    Lines.push_back(std::string(Highlighted ? "! " : "") + Text);
  }
  std::string Log() const {
    std::string All;
    for (const std::string& L : Lines)
      All += L + "\n";
    return All;
  }

  std::vector<std::string> Lines;

private:
  ReportSink* Previous = nullptr;
};

} // namespace archive_test
