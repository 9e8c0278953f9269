// Reading across volumes: the switch inside ReadPacked, at an end block and at a volume that
// ends without one; the names tried and the question asked; the checks of each part.

#include "archive/archive_reader.h"
#include "base/crc32.h"
#include "base/globals.h"
#include "extract/data_pipe.h"
#include "extract/extract_options.h"
#include "extract/extract_session.h"
#include "extract/volume_switch.h"
#include "fs/charset.h"
#include "unit/extract/test_support.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using test_support::ListTree;
using test_support::ReadWhole;

namespace {

constexpr uint16_t NEW_VOLUMES = MAIN_VOLUME | MAIN_NEW_NUMBERING;

void Put(std::vector<uint8_t>& To, uint64_t Value, int Bytes) {
  for (int I = 0; I < Bytes; I++)
    To.push_back(uint8_t(Value >> (8 * I)));
}

// Seals a header: its size and check value.
std::vector<uint8_t> Seal(uint8_t Type, uint16_t Flags, const std::vector<uint8_t>& Body) {
  std::vector<uint8_t> H;
  Put(H, 0, 2);
  Put(H, Type, 1);
  Put(H, Flags, 2);
  Put(H, COMMON_HEADER_SIZE + Body.size(), 2);
  H.insert(H.end(), Body.begin(), Body.end());
  const uint16_t Check = HeaderCheckValue(H.data(), H.size());
  H[0] = uint8_t(Check);
  H[1] = uint8_t(Check >> 8);
  return H;
}

uint32_t CrcOf(const std::string& S) {
  return ~Crc32(0xFFFFFFFF, S.data(), S.size());
}

// Volumes of stored entries, laid out by hand: an entry's data can be cut into parts, one per
// volume, each part in a header of its own with the split flags and the part's packed CRC.
class VolumeSet {
public:
  explicit VolumeSet(uint16_t MainFlags = NEW_VOLUMES) : Flags(MainFlags) { Bodies.emplace_back(); }

  // Parts: the sizes of all parts but the last; each part after the first starts a volume.
  // Method: METHOD_STORED, or another one that the extractor does not know (version 15).
  VolumeSet& Add(const std::string& Name, const std::string& Data,
                 const std::vector<size_t>& Parts = {}, int DamagedPart = -1,
                 uint8_t Method = METHOD_STORED) {
    std::vector<std::string> Pieces;
    size_t At = 0;
    for (const size_t Size : Parts) {
      Pieces.push_back(Data.substr(At, Size));
      At += Size;
    }
    Pieces.push_back(Data.substr(At));
    for (size_t I = 0; I < Pieces.size(); I++) {
      if (I > 0) NextVolume();
      const bool Last = I + 1 == Pieces.size();
      uint16_t EntryFlags = FILE_ALWAYS;
      if (I > 0) EntryFlags |= FILE_SPLIT_BEFORE;
      if (!Last) EntryFlags |= FILE_SPLIT_AFTER;
      std::vector<uint8_t> Body;
      Put(Body, Pieces[I].size(), 4);
      Put(Body, Data.size(), 4);
      Put(Body, HOST_WIN32, 1);
      Put(Body, Last ? CrcOf(Data) : CrcOf(Pieces[I]), 4);
      Put(Body, 0x5A6B3C4D, 4);
      Put(Body, Method == METHOD_STORED ? UNPACK_VERSION_29 : 15, 1);
      Put(Body, Method, 1);
      Put(Body, Name.size(), 2);
      Put(Body, 0x20, 4);
      Body.insert(Body.end(), Name.begin(), Name.end());
      std::string Piece = Pieces[I];
      if (int(I) == DamagedPart) Piece[0] ^= 0x55;
      Append(Seal(FILE_BLOCK, EntryFlags, Body));
      Bodies.back().insert(Bodies.back().end(), Piece.begin(), Piece.end());
    }
    return *this;
  }
  VolumeSet& NextVolume() {
    Bodies.emplace_back();
    return *this;
  }

  // Writes volume I under Names[I]; every volume but the last announces the next in its end
  // block. Without end blocks each volume simply ends.
  void Save(const std::vector<std::string>& Names, bool EndBlocks = true) const {
    for (size_t I = 0; I < Bodies.size() && I < Names.size(); I++) {
      std::vector<uint8_t> V(SIGNATURE_SIZE);
      MakeSignature(V.data());
      const std::vector<uint8_t> Main = Seal(MAIN_BLOCK, Flags, std::vector<uint8_t>(6, 0));
      V.insert(V.end(), Main.begin(), Main.end());
      V.insert(V.end(), Bodies[I].begin(), Bodies[I].end());
      if (EndBlocks) {
        std::vector<uint8_t> Number;
        Put(Number, I, 2);
        const uint16_t End =
            uint16_t(END_VOLUME_NUMBER | (I + 1 < Bodies.size() ? END_NEXT_VOLUME : 0));
        const std::vector<uint8_t> Block = Seal(END_BLOCK, End, Number);
        V.insert(V.end(), Block.begin(), Block.end());
      }
      test_support::WriteWhole(Names[I], std::string(V.begin(), V.end()));
    }
  }

private:
  void Append(const std::vector<uint8_t>& Bytes) {
    Bodies.back().insert(Bodies.back().end(), Bytes.begin(), Bytes.end());
  }

  uint16_t Flags;
  std::vector<std::vector<uint8_t>> Bodies;
};

std::string Pattern(size_t Size, int Seed) {
  std::string S(Size, '\0');
  uint32_t X = uint32_t(Seed) * 2654435761u + 1;
  for (char& C : S) {
    X = X * 1103515245u + 12345u;
    C = char(X >> 24);
  }
  return S;
}

// The user's answers to the next-volume question, and what they were asked.
struct Answers {
  std::vector<std::string> Asked;
  std::vector<std::string> Given; // empty: Cancel
} TheAnswers;

bool AnswerNextVolume(PathBuffer& Name) {
  TheAnswers.Asked.emplace_back(Name.Data());
  if (TheAnswers.Asked.size() > TheAnswers.Given.size()) return false;
  const std::string& Answer = TheAnswers.Given[TheAnswers.Asked.size() - 1];
  if (Answer.empty()) return false;
  Name.Assign(Answer.c_str());
  return true;
}

class VolumeSwitchTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetGlobals();
    InitLeadBytes();
    TheAnswers = {};
    Previous = InstallNextVolumeQuestion(AnswerNextVolume);
  }
  void TearDown() override { InstallNextVolumeQuestion(Previous); }

  // Extracts the set whose first volume is Name into "out", as the self-extractor does.
  void Extract(const std::string& Name = "arc.part1.vok") {
    fs::create_directories(Out);
    fs::current_path(Out);
    auto Options = std::make_unique<ExtractOptions>();
    SetUpSfxOptions(*Options, ("..\\" + Name).c_str());
    auto Session = std::make_unique<ExtractSession>();
    Session->Run(*Options);
    fs::current_path(Scratch.Root);
  }

  size_t Count(const std::string& Line) const {
    size_t N = 0;
    for (const auto& Logged : Sink.Lines)
      N += Logged.first == Line ? 1 : 0;
    return N;
  }
  ExitCode Code() const { return Globals().ExitState.Code; }

  test_support::ScratchFolder Scratch;
  test_support::RecordingSink Sink;
  fs::path Out = Scratch.Root / "out";
  NextVolumeQuestion Previous = nullptr;
  const std::string Big = Pattern(150000, 1);
  const std::vector<std::string> NewNames = {"arc.part1.vok", "arc.part2.vok", "arc.part3.vok"};
};

// The split entry's parts: 70,000 bytes, 1 byte and the rest, so that one 64 KiB read of the
// stored copy reaches across two boundaries.
VolumeSet ThreeVolumes(const std::string& Big, uint16_t Flags = NEW_VOLUMES, int Damaged = -1,
                       uint8_t Method = METHOD_STORED) {
  VolumeSet Set(Flags);
  Set.Add("first.txt", "first").Add("big.bin", Big, {70000, 1}, Damaged, Method);
  Set.Add("last.txt", "last");
  return Set;
}

TEST_F(VolumeSwitchTest, EntrySplitOverThreeVolumes) {
  for (const bool EndBlocks : {true, false}) {
    SCOPED_TRACE(EndBlocks ? "with end blocks" : "without end blocks");
    ResetGlobals();
    Sink.Lines.clear();
    fs::remove_all(Out);
    ThreeVolumes(Big).Save(NewNames, EndBlocks);
    Extract();
    EXPECT_EQ(ListTree(Out), (std::vector<std::string>{"big.bin", "first.txt", "last.txt"}));
    EXPECT_EQ(ReadWhole(Out / "big.bin"), Big);
    EXPECT_EQ(ReadWhole(Out / "last.txt"), "last");
    EXPECT_EQ(Count("Extracting from arc.part2.vok"), 1u);
    EXPECT_EQ(Count("Extracting from arc.part3.vok"), 1u);
    EXPECT_EQ(Count("Extracting big.bin"), 1u);
    EXPECT_EQ(Sink.Highlighted(), 0u);
    EXPECT_EQ(Code(), EXIT_OK);
    EXPECT_TRUE(TheAnswers.Asked.empty());
  }
}

TEST_F(VolumeSwitchTest, OldNumbering) {
  ThreeVolumes(Big, MAIN_VOLUME).Save({"arc.vok", "arc.v00", "arc.v01"});
  Extract("arc.vok");
  EXPECT_EQ(ReadWhole(Out / "big.bin"), Big);
  EXPECT_EQ(Count("Extracting from arc.v01"), 1u);
  EXPECT_EQ(Code(), EXIT_OK);
}

// Volumes renamed to the old numbering are opened without asking; from then on the names go
// on in that numbering.
TEST_F(VolumeSwitchTest, MissingVolumeFoundUnderItsOldNumberingName) {
  ThreeVolumes(Big).Save({"arc.part1.exe", "arc.part1.v00", "arc.part1.v01"});
  Extract("arc.part1.exe");
  EXPECT_EQ(ReadWhole(Out / "big.bin"), Big);
  EXPECT_EQ(ReadWhole(Out / "last.txt"), "last");
  EXPECT_TRUE(TheAnswers.Asked.empty());
  EXPECT_EQ(Code(), EXIT_OK);
}

TEST_F(VolumeSwitchTest, TheUserLocatesAMissingVolume) {
  ThreeVolumes(Big).Save({"arc.part1.vok", "disk2.vok", "disk3.vok"});
  TheAnswers.Given = {"..\\nowhere.vok", "..\\disk2.vok"};
  Extract();
  EXPECT_EQ(TheAnswers.Asked, (std::vector<std::string>{"..\\arc.part2.vok", "..\\nowhere.vok"}));
  EXPECT_EQ(ReadWhole(Out / "big.bin"), Big);
  EXPECT_EQ(Count("Extracting from disk2.vok"), 1u);
  // The name after a located volume follows from the located one.
  EXPECT_EQ(Count("Extracting from disk3.vok"), 1u);
  EXPECT_EQ(ReadWhole(Out / "last.txt"), "last");
  EXPECT_EQ(Code(), EXIT_OK);
}

TEST_F(VolumeSwitchTest, CancelledPromptLeavesNothingDamaged) {
  ThreeVolumes(Big).Save({"arc.part1.vok"});
  Extract();
  EXPECT_EQ(TheAnswers.Asked, (std::vector<std::string>{"..\\arc.part2.vok"}));
  EXPECT_EQ(Count("The required volume is absent"), 1u);
  EXPECT_EQ(Count("CRC failed in big.bin"), 1u);
  EXPECT_EQ(ListTree(Out), (std::vector<std::string>{"first.txt"}));
  EXPECT_EQ(Code(), EXIT_BAD_DATA);
}

TEST_F(VolumeSwitchTest, DamagedPartReportsItsPackedCrc) {
  ThreeVolumes(Big, NEW_VOLUMES, 0).Save(NewNames);
  Extract();
  EXPECT_EQ(Count("Packed data CRC failed in big.bin"), 1u);
  EXPECT_EQ(Count("CRC failed in big.bin"), 1u);
  EXPECT_FALSE(fs::exists(Out / "big.bin"));
  // The extraction goes on with the next entry.
  EXPECT_EQ(ReadWhole(Out / "last.txt"), "last");
  EXPECT_EQ(Code(), EXIT_BAD_DATA);
}

// A volume that ends without an end block while the entry before was not read (its method is
// unknown): the switch happens at the missing header and the continuations are passed over.
TEST_F(VolumeSwitchTest, SkippedSplitEntryAtAVolumeWithoutEndBlock) {
  ThreeVolumes(Big, NEW_VOLUMES, -1, 0x33).Save(NewNames, false);
  Extract();
  EXPECT_EQ(ListTree(Out), (std::vector<std::string>{"first.txt", "last.txt"}));
  EXPECT_EQ(ReadWhole(Out / "last.txt"), "last");
  EXPECT_EQ(Count("Extracting from arc.part2.vok"), 1u);
  EXPECT_EQ(Count("Extracting from arc.part3.vok"), 1u);
  EXPECT_TRUE(Sink.Logged("Unknown method in big.bin", true));
  EXPECT_EQ(Code(), EXIT_WARNING);
}

// A volume with nothing but its headers (the next entry did not fit) is passed through.
TEST_F(VolumeSwitchTest, VolumeWithoutEntries) {
  VolumeSet Set;
  Set.Add("a.txt", "aaa").NextVolume().NextVolume().Add("b.txt", "bbb");
  Set.Save(NewNames);
  Extract();
  EXPECT_EQ(ReadWhole(Out / "b.txt"), "bbb");
  EXPECT_EQ(Count("Extracting from arc.part2.vok"), 1u);
  EXPECT_EQ(Code(), EXIT_OK);
}

// Logs what the extraction logs on stderr, so that a death test can see it.
class StderrSink : public test_support::RecordingSink {
public:
  void AppendToLog(const char* Text, bool Highlighted) override {
    std::fprintf(stderr, "%s\n", Text);
    RecordingSink::AppendToLog(Text, Highlighted);
  }
};

TEST_F(VolumeSwitchTest, NextVolumeThatIsNotAnArchiveEndsTheRun) {
  ThreeVolumes(Big).Save(NewNames);
  test_support::WriteWhole("arc.part2.vok", std::string(5000, 'x'));
  EXPECT_EXIT(
      {
        StderrSink Loud;
        Extract();
      },
      ::testing::ExitedWithCode(EXIT_FATAL), "The archive is either in unknown format or damaged");
  // The half-written file was removed on the way out.
  EXPECT_EQ(ListTree(Out), (std::vector<std::string>{"first.txt"}));
}

class VolumeReaderTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetGlobals();
    InitLeadBytes();
    TheAnswers = {};
    Previous = InstallNextVolumeQuestion(AnswerNextVolume);
    ThreeVolumes(Big).Save({"arc.part1.vok", "arc.part2.vok", "arc.part3.vok"});
    ASSERT_TRUE(Reader.Open("arc.part1.vok"));
    ASSERT_TRUE(Reader.RecognizeArchive(false));
    ASSERT_NE(Reader.ReadBlockHeader(), 0u); // first.txt
    Reader.SkipToNextBlock();
    ASSERT_NE(Reader.ReadBlockHeader(), 0u); // big.bin, part 1
    Reader.Seek(Reader.NextBlockStart - int64_t(Reader.FileHeader.PackedSize), SEEK_FROM_BEGIN);
    Pipe.AttachFiles(&Reader, nullptr);
    Pipe.PackedLeft = Reader.FileHeader.PackedSize;
    Pipe.ContinuesInNextVolume = true;
  }
  void TearDown() override { InstallNextVolumeQuestion(Previous); }

  test_support::ScratchFolder Scratch;
  test_support::RecordingSink Sink;
  NextVolumeQuestion Previous = nullptr;
  const std::string Big = Pattern(150000, 1);
  ArchiveReader Reader;
  DataPipe Pipe;
};

TEST_F(VolumeReaderTest, OneReadFillsTheBufferAcrossBoundaries) {
  std::vector<uint8_t> Buffer(80000);
  ASSERT_EQ(Pipe.ReadPacked(Buffer.data(), 70000 - 100), 70000 - 100);
  // The rest of part 1, the single byte of part 2 and the start of part 3.
  ASSERT_EQ(Pipe.ReadPacked(Buffer.data(), 20000), 20000);
  EXPECT_EQ(std::string(Buffer.begin(), Buffer.begin() + 20000), Big.substr(70000 - 100, 20000));
  EXPECT_EQ(std::string(Reader.Path.Data()), "arc.part3.vok");
  EXPECT_FALSE(Pipe.ContinuesInNextVolume);
  EXPECT_EQ(Pipe.PackedLeft, Big.size() - 70001 - (20000 - 101));
  EXPECT_EQ(Pipe.ProgressTotal, fs::file_size("arc.part3.vok"));
}

TEST_F(VolumeReaderTest, FailedSwitchReopensThePreviousVolumeAndAsksOnce) {
  fs::remove("arc.part2.vok");
  std::vector<uint8_t> Buffer(80000);
  EXPECT_EQ(Pipe.ReadPacked(Buffer.data(), 80000), -1);
  EXPECT_TRUE(Pipe.VolumeSwitchFailed);
  EXPECT_TRUE(Reader.IsOpen());
  EXPECT_EQ(std::string(Reader.Path.Data()), "arc.part1.vok");
  EXPECT_EQ(Reader.Tell(), Reader.NextBlockStart);
  // A decoder that reads again after the failure gets the failure, not another question.
  EXPECT_EQ(Pipe.ReadPacked(Buffer.data(), 16), -1);
  EXPECT_EQ(TheAnswers.Asked.size(), 1u);
  EXPECT_TRUE(Sink.Logged("The required volume is absent", true));
  EXPECT_EQ(Sink.Highlighted(), 1u);
}

TEST(AskNextVolumeTest, WithoutAQuestionTheAnswerIsCancel) {
  const NextVolumeQuestion Previous = InstallNextVolumeQuestion(nullptr);
  PathBuffer Name("arc.part2.vok");
  EXPECT_FALSE(AskNextVolume(Name));
  EXPECT_STREQ(Name.Data(), "arc.part2.vok");
  InstallNextVolumeQuestion(Previous);
}

} // namespace
