// Splitting into volumes: the writer writes a set, the archive reader reads each volume back
// on its own and the parts are put together again.

#include "archive/archive_reader.h"
#include "archive/volume_names.h"
#include "base/crc32.h"
#include "base/globals.h"
#include "base/report_sink.h"
#include "crypt/data_decryption.h"
#include "fs/charset.h"
#include "pack/archive_writer.h"
#include "pack/encryptor.h"
#include "pack/volume_sink.h"
#include "support/temp_folder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr uint32_t DOS_TIME = (44u << 25) | (6u << 21) | (15u << 16) | (13u << 11);
// Signature and main header, and the end block of a volume that has a next one.
constexpr uint64_t VOLUME_HEADERS = SIGNATURE_SIZE + MAIN_HEADER_SIZE;
constexpr uint64_t END_SIZE = COMMON_HEADER_SIZE + 2;

std::string Pattern(size_t Size, int Seed) {
  std::string S(Size, '\0');
  uint32_t X = uint32_t(Seed) * 2654435761u + 7;
  for (char& C : S) {
    X = X * 1103515245u + 12345u;
    C = char(X >> 24);
  }
  return S;
}

uint32_t CrcOf(const std::string& S) {
  return ~Crc32(0xFFFFFFFF, S.data(), S.size());
}

// The header of a stored entry named Name: the fixed fields and the name.
uint64_t EntryHeaderSize(const std::string& Name) {
  return ENTRY_FIXED_SIZE + Name.size();
}

struct Input {
  std::string Name;
  std::string Data;
  bool Folder = false;
  // The size the writer is told to expect (the input may change meanwhile); -1: Data's.
  int64_t Expected = -1;
};

struct Part {
  std::string Name;
  uint16_t Flags = 0;
  uint64_t UnpackedSize = 0;
  uint32_t DataCrc = 0;
  std::string Data;
  uint8_t Salt[SALT_SIZE] = {};
  uint8_t Version = 0;
};

struct Volume {
  std::string Name;
  uint64_t FileSize = 0;
  uint16_t MainFlags = 0;
  bool HasEnd = false;
  uint16_t EndFlags = 0;
  uint16_t Number = 0;
  std::vector<Part> Parts;
};

class VolumeSinkTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetGlobals();
    InitLeadBytes();
  }

  // Writes Inputs as volumes of Settings.Size bytes whose first is named First (after Stub).
  // False with Error when the writer failed.
  bool Write(const std::string& First, VolumeSettings Settings, const std::vector<Input>& Inputs,
             const std::string& Stub = "", const char* Password = nullptr,
             bool EncryptHeaders = false) {
    FileObject Out;
    EXPECT_TRUE(Out.Create(Folder.Path(First).c_str()));
    Out.Write(Stub.data(), uint32_t(Stub.size()));
    std::unique_ptr<Encryptor> DataCipher, HeaderCipher;
    VolumeSink Sink(Out, Settings);
    ArchiveWriter Writer(Sink);
    Sink.Attach(Writer);
    MainFields Main;
    if (Password != nullptr)
      DataCipher = std::make_unique<Encryptor>(Password, SaltPolicy::PER_ARCHIVE, ToWide);
    if (EncryptHeaders) {
      HeaderCipher = std::make_unique<Encryptor>(Password, SaltPolicy::PER_ARCHIVE, ToWide);
      Writer.EncryptHeaders(HeaderCipher.get());
      Main.Flags |= MAIN_HAS_ENCRYPTION_VERSION;
      Main.EncryptionVersion = PRESERVING_ENCRYPTION_VERSION;
    }
    bool Done = Writer.WriteMainHeader(Main);
    for (size_t I = 0; Done && I < Inputs.size(); I++) {
      const Input& In = Inputs[I];
      EntryFields Fields;
      Fields.Name = In.Name;
      Fields.DosTime = DOS_TIME;
      Fields.Attributes = In.Folder ? 0x10 : 0x20;
      if (In.Folder) Fields.Flags |= FILE_FOLDER;
      Fields.UnpackedSize = In.Expected >= 0 ? uint64_t(In.Expected) : In.Data.size();
      MemorySource Source(reinterpret_cast<const uint8_t*>(In.Data.data()), In.Data.size());
      EntryOptions Options;
      Options.Cipher = DataCipher.get();
      Done = Writer.AddEntry(Fields, In.Folder ? nullptr : &Source, Options);
    }
    Done = Done && Writer.WriteEndBlock({});
    Error = Writer.Error();
    Written = Sink.Volumes();
    if (Done) Out.Close();
    return Done;
  }

  // Reads the set from its first volume on, each volume on its own.
  std::vector<Volume> Read(const std::string& First, bool OldNumbering,
                           const char* Password = nullptr) {
    std::vector<Volume> Set;
    PathBuffer Name(Folder.Path(First).c_str());
    for (;;) {
      ArchiveReader Reader;
      if (Password != nullptr) Reader.Options.Password.Assign(Password);
      if (!Reader.Open(Name)) break;
      EXPECT_TRUE(Reader.RecognizeArchive(false)) << Name.Data();
      Volume V;
      V.Name = fs::path(ToNative(Name.Data())).filename().string();
      V.FileSize = uint64_t(Reader.GetLength());
      V.MainFlags = Reader.MainHeader.Flags;
      while (Reader.ReadBlockHeader() != 0) {
        if (Reader.CurrentBlockType == END_BLOCK) {
          V.HasEnd = true;
          V.EndFlags = Reader.EndBlock.EndFlags;
          V.Number = Reader.EndBlock.VolumeNumber;
          break;
        }
        if (Reader.CurrentBlockType == FILE_BLOCK) {
          const EntryHeader& H = Reader.FileHeader;
          Part P{H.Name.Data(), H.Flags, H.UnpackedSize, H.DataCrc, {}, {}, H.UnpackVersion};
          std::copy(H.Salt, H.Salt + SALT_SIZE, P.Salt);
          P.Data.resize(H.PackedSize);
          Reader.Seek(Reader.NextBlockStart - int64_t(H.PackedSize), SEEK_FROM_BEGIN);
          EXPECT_EQ(Reader.Read(P.Data.data(), int32_t(P.Data.size())), int32_t(P.Data.size()));
          V.Parts.push_back(P);
        }
        Reader.SkipToNextBlock();
      }
      Set.push_back(V);
      if ((V.EndFlags & END_NEXT_VOLUME) == 0) break;
      NextVolumeFileName(Name, OldNumbering);
    }
    return Set;
  }

  static std::string ToNative(std::string Path) {
    for (char& C : Path)
      if (C == '\\') C = '/';
    return Path;
  }

  // Puts the entries together from their parts, checking the split flags and every part's
  // CRC on the way. Encrypted data is decrypted with Password.
  static std::vector<Input> Join(const std::vector<Volume>& Set, const char* Password = nullptr) {
    std::vector<Input> Entries;
    bool Open = false;
    for (const Volume& V : Set) {
      for (size_t I = 0; I < V.Parts.size(); I++) {
        const Part& P = V.Parts[I];
        const bool Before = (P.Flags & FILE_SPLIT_BEFORE) != 0;
        const bool After = (P.Flags & FILE_SPLIT_AFTER) != 0;
        EXPECT_EQ(Before, Open) << P.Name << " in " << V.Name;
        // Only the first part of a volume continues, only its last goes on.
        if (Before) EXPECT_EQ(I, 0u) << P.Name;
        if (After) EXPECT_EQ(I + 1, V.Parts.size()) << P.Name;
        if (!Before) Entries.push_back({P.Name, ""});
        Entries.back().Data += P.Data;
        if (After) EXPECT_EQ(P.DataCrc, CrcOf(P.Data)) << "packed CRC of " << P.Name;
        if ((P.Flags & FILE_ENCRYPTED) != 0) EXPECT_EQ(P.Data.size() % CIPHER_BLOCK, 0u);
        Open = After;
        if (After) continue;
        Input& Whole = Entries.back();
        if ((P.Flags & FILE_ENCRYPTED) != 0) {
          DataDecryption Decryption;
          SetDecryption(Decryption, P.Version, Password, P.Salt, P.Version >= 36, ToWide);
          Decryption.Decryptor.DecryptBlocks(reinterpret_cast<uint8_t*>(Whole.Data.data()),
                                             Whole.Data.size());
          Whole.Data.resize(P.UnpackedSize);
        }
        EXPECT_EQ(P.DataCrc, CrcOf(Whole.Data)) << "CRC of " << P.Name;
        EXPECT_EQ(P.UnpackedSize, Whole.Data.size()) << P.Name;
      }
    }
    EXPECT_FALSE(Open);
    return Entries;
  }

  static std::vector<std::string> NamesOf(const std::vector<Volume>& Set) {
    std::vector<std::string> Names;
    for (const Volume& V : Set)
      Names.push_back(V.Name);
    return Names;
  }

  // The structure every volume set shares: numbered end blocks, each announcing the next but
  // the last's, the volume flags in every main header, and no volume larger than Size.
  static void ExpectWellFormed(const std::vector<Volume>& Set, uint64_t Size, bool OldNumbering) {
    for (size_t I = 0; I < Set.size(); I++) {
      const Volume& V = Set[I];
      EXPECT_TRUE(V.HasEnd) << V.Name;
      EXPECT_EQ(V.Number, I) << V.Name;
      EXPECT_EQ((V.EndFlags & END_NEXT_VOLUME) != 0, I + 1 < Set.size()) << V.Name;
      EXPECT_NE(V.MainFlags & MAIN_VOLUME, 0) << V.Name;
      EXPECT_EQ((V.MainFlags & MAIN_NEW_NUMBERING) == 0, OldNumbering) << V.Name;
      EXPECT_LE(V.FileSize, Size) << V.Name;
    }
  }

  TempFolder Folder;
  ReportSink Quiet;
  ReportSink* Previous = InstallReportSink(&Quiet);
  std::string Error;
  std::vector<VolumeInfo> Written;

  ~VolumeSinkTest() override { InstallReportSink(Previous); }
};

TEST_F(VolumeSinkTest, EntrySplitOverThreeVolumes) {
  const std::vector<Input> Inputs = {{"first.txt", "first"},
                                     {"big.bin", Pattern(2500, 1)},
                                     {"folder", "", true},
                                     {"last.txt", "last"}};
  const VolumeSettings Settings{1000, false};
  ASSERT_TRUE(Write("set.part1.vok", Settings, Inputs)) << Error;
  const std::vector<Volume> Set = Read("set.part1.vok", false);
  EXPECT_EQ(NamesOf(Set),
            (std::vector<std::string>{"set.part1.vok", "set.part2.vok", "set.part3.vok"}));
  ASSERT_EQ(Set[1].Parts.size(), 1u);
  EXPECT_EQ(Set[1].Parts[0].Flags & (FILE_SPLIT_BEFORE | FILE_SPLIT_AFTER),
            FILE_SPLIT_BEFORE | FILE_SPLIT_AFTER);
  ExpectWellFormed(Set, 1000, false);
  // Every volume but the last is filled to the byte.
  for (size_t I = 0; I + 1 < Set.size(); I++)
    EXPECT_EQ(Set[I].FileSize, 1000u) << Set[I].Name;
  std::vector<Input> Joined = Join(Set);
  ASSERT_EQ(Joined.size(), Inputs.size());
  for (size_t I = 0; I < Inputs.size(); I++) {
    EXPECT_EQ(Joined[I].Name, Inputs[I].Name);
    EXPECT_EQ(Joined[I].Data, Inputs[I].Data) << Inputs[I].Name;
  }
  ASSERT_EQ(Written.size(), Set.size());
  for (size_t I = 0; I < Set.size(); I++)
    EXPECT_EQ(Written[I].Size, Set[I].FileSize);
}

TEST_F(VolumeSinkTest, OldNumberingAfterASelfExtractor) {
  const std::string Stub(300, 'S');
  const VolumeSettings Settings{600, true};
  ASSERT_TRUE(Write("setup.exe", Settings, {{"data.bin", Pattern(1500, 2)}}, Stub)) << Error;
  const std::vector<Volume> Set = Read("setup.exe", true);
  EXPECT_EQ(NamesOf(Set),
            (std::vector<std::string>{"setup.exe", "setup.v00", "setup.v01", "setup.v02"}));
  ExpectWellFormed(Set, 600, true);
  EXPECT_EQ(Join(Set)[0].Data, Pattern(1500, 2));
}

// Room left for the second entry, relative to its header: a part is begun only when its
// header and at least one data byte fit, and a data area that ends exactly at a volume's end
// leaves its entry whole.
TEST_F(VolumeSinkTest, VolumeBoundariesAtHeadersAndDataAreas) {
  const std::string A = Pattern(100, 3), B = Pattern(500, 4);
  const uint64_t FirstFull = VOLUME_HEADERS + EntryHeaderSize("a.bin") + A.size() + END_SIZE;
  const uint64_t HeaderB = EntryHeaderSize("b.bin");
  struct Case {
    const char* What;
    uint64_t Size;
    size_t PartsInFirst;
  } const Cases[] = {
      {"data area ends at the volume's end", FirstFull, 1},
      {"one byte less than a header", FirstFull + HeaderB - 1, 1},
      {"room for the header alone", FirstFull + HeaderB, 1},
      {"one byte more than a header", FirstFull + HeaderB + 1, 2},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    const std::string Name = "edge" + std::to_string(C.Size) + ".part1.vok";
    ASSERT_TRUE(Write(Name, {C.Size, false}, {{"a.bin", A}, {"b.bin", B}})) << Error;
    const std::vector<Volume> Set = Read(Name, false);
    ExpectWellFormed(Set, C.Size, false);
    ASSERT_GE(Set.size(), 2u);
    ASSERT_EQ(Set[0].Parts.size(), C.PartsInFirst);
    EXPECT_EQ(Set[0].Parts[0].Flags & (FILE_SPLIT_BEFORE | FILE_SPLIT_AFTER), 0);
    if (C.PartsInFirst == 2) {
      EXPECT_EQ(Set[0].Parts[1].Data.size(), 1u);
      EXPECT_EQ(Set[0].FileSize, C.Size);
    }
    if (C.Size == FirstFull) EXPECT_EQ(Set[0].FileSize, C.Size);
    const std::vector<Input> Joined = Join(Set);
    ASSERT_EQ(Joined.size(), 2u);
    EXPECT_EQ(Joined[0].Data, A);
    EXPECT_EQ(Joined[1].Data, B);
  }
}

TEST_F(VolumeSinkTest, EncryptedDataAndHeadersGoOnAcrossVolumes) {
  const std::string Data = Pattern(3000, 5);
  ASSERT_TRUE(Write("secret.part1.vok", {700, false}, {{"a.txt", "tiny"}, {"b.bin", Data}}, "",
                    "password", true))
      << Error;
  const std::vector<Volume> Set = Read("secret.part1.vok", false, "password");
  ASSERT_GE(Set.size(), 5u);
  ExpectWellFormed(Set, 700, false);
  for (const Volume& V : Set)
    EXPECT_NE(V.MainFlags & MAIN_HEADERS_ENCRYPTED, 0);
  const std::vector<Input> Joined = Join(Set, "password");
  ASSERT_EQ(Joined.size(), 2u);
  EXPECT_EQ(Joined[0].Data, "tiny");
  EXPECT_EQ(Joined[1].Data, Data);
}

// An input that grew after it was listed: the parts already written get the size it had.
TEST_F(VolumeSinkTest, PartsWrittenBeforeTheInputEndedGetItsSize) {
  const std::string Data = Pattern(2000, 6);
  ASSERT_TRUE(Write("grown.part1.vok", {800, false}, {{"grown.bin", Data, false, 10}})) << Error;
  const std::vector<Volume> Set = Read("grown.part1.vok", false);
  ASSERT_GE(Set.size(), 3u);
  for (const Volume& V : Set)
    for (const Part& P : V.Parts)
      EXPECT_EQ(P.UnpackedSize, Data.size()) << V.Name;
  EXPECT_EQ(Join(Set)[0].Data, Data);
}

TEST_F(VolumeSinkTest, TooSmallVolumesFailAndLeaveNothing) {
  // The first volume cannot hold even its headers.
  EXPECT_FALSE(Write("tiny.part1.vok", {VOLUME_HEADERS + END_SIZE - 1, false}, {{"a", "x"}}));
  EXPECT_NE(Error.find("too small"), std::string::npos) << Error;
  // A header that no volume can hold, after volumes were finished.
  EXPECT_FALSE(Write("small.part1.vok", {100, false},
                     {{"a.bin", Pattern(300, 7)}, {std::string(80, 'n'), "x"}}));
  EXPECT_NE(Error.find("too small"), std::string::npos) << Error;
  EXPECT_FALSE(fs::exists(Folder.Native("small.part2.vok")));
  EXPECT_FALSE(fs::exists(Folder.Native("small.part3.vok")));
}

// Without a volume size the sink is a plain file sink: the archive is what the writer
// writes into any sink.
TEST_F(VolumeSinkTest, WithoutAVolumeSizeOneArchive) {
  const std::vector<Input> Inputs = {{"a.bin", Pattern(5000, 8)}};
  ASSERT_TRUE(Write("one.vok", {}, Inputs)) << Error;
  MemorySink Memory;
  ArchiveWriter Plain(Memory);
  ASSERT_TRUE(Plain.WriteMainHeader({}));
  EntryFields Fields;
  Fields.Name = "a.bin";
  Fields.DosTime = DOS_TIME;
  Fields.Attributes = 0x20;
  Fields.UnpackedSize = Inputs[0].Data.size();
  MemorySource Source(reinterpret_cast<const uint8_t*>(Inputs[0].Data.data()),
                      Inputs[0].Data.size());
  ASSERT_TRUE(Plain.AddEntry(Fields, &Source));
  ASSERT_TRUE(Plain.WriteEndBlock({}));
  EXPECT_EQ(Folder.ReadFile("one.vok"), std::string(Memory.Bytes.begin(), Memory.Bytes.end()));
  ASSERT_EQ(Written.size(), 1u);
  EXPECT_EQ(Written[0].Size, Memory.Bytes.size());
}

TEST(VolumeNamingTest, FirstVolumeNames) {
  InitLeadBytes();
  struct {
    const char* Name;
    bool Old;
    const char* First;
  } const Cases[] = {
      {"data.vok", false, "data.part1.vok"},
      {"out\\setup.exe", false, "out\\setup.part1.exe"},
      {"setup", false, "setup.part1"},
      {"dir.d\\setup", false, "dir.d\\setup.part1"},
      {"data.part3.vok", false, "data.part3.vok"},
      {"data.PART1.vok", false, "data.PART1.vok"},
      {"data.vok", true, "data.vok"},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(FirstVolumeName(Case.Name, Case.Old), Case.First) << Case.Name;
  // The names the extractor derives from each first volume are the ones the writer uses.
  PathBuffer Next(FirstVolumeName("setup", false).c_str());
  NextVolumeFileName(Next, false);
  EXPECT_STREQ(Next.Data(), "setup.part2");
}

TEST(VolumeNamingTest, VolumeSizes) {
  struct {
    const char* Text;
    uint64_t Size; // 0: refused
  } const Cases[] = {
      {"100000", 100000},
      {"100k", 100 * 1024},
      {"1m", 1024 * 1024},
      {"700M", 700ull << 20},
      {"2g", 2ull << 30},
      {"0", 0},
      {"", 0},
      {"k", 0},
      {"10x", 0},
      {"1mb", 0},
      {"-5", 0},
      {"99999999999999999999", 0},
      {"17179869184g", 0},
  };
  for (const auto& Case : Cases) {
    uint64_t Size = 0;
    EXPECT_EQ(ParseVolumeSize(Case.Text, Size), Case.Size != 0) << Case.Text;
    if (Case.Size != 0) EXPECT_EQ(Size, Case.Size) << Case.Text;
  }
}

} // namespace
