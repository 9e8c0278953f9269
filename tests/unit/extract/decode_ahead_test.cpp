// Decoding ahead: the entries the background threads decode come out as the extraction's own
// decoding gives them, and whatever the threads cannot vouch for (damage, a continued PPM
// model, solid archives) is decoded by the extraction as before, with the same reports and
// exit code.

#include "base/globals.h"
#include "base/thread.h"
#include "extract/decode_ahead.h"
#include "extract/extract_options.h"
#include "extract/extract_session.h"
#include "fs/charset.h"
#include "pack/lz_encoder.h"
#include "pack/ppm_encoder.h"
#include "unit/extract/test_archive.h"
#include "unit/extract/test_support.h"
#include "unpack/ppm_decoder.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using test_archive::Builder;
using test_archive::Entry;
using test_support::ReadWhole;

namespace {

// Words of a small vocabulary: compressible, and different for every seed.
std::string Text(size_t Size, unsigned Seed) {
  std::mt19937 Random(Seed);
  std::string S;
  while (S.size() < Size) {
    const unsigned Word = Random() % 500;
    S += "w" + std::to_string(Word * 7919 % 100003) + (Word % 9 == 0 ? "\n" : " ");
  }
  S.resize(Size);
  return S;
}

std::string Lz(const std::string& Data, bool Solid = false, LzEncoder* Shared = nullptr) {
  LzEncoder Own(3);
  LzEncoder& Encoder = Shared != nullptr ? *Shared : Own;
  const std::vector<uint8_t> Packed =
      Encoder.EncodeBytes(reinterpret_cast<const uint8_t*>(Data.data()), Data.size(), Solid);
  return std::string(Packed.begin(), Packed.end());
}

Entry LzEntry(const std::string& Name, const std::string& Data) {
  return {.Name = Name, .Data = Lz(Data), .Method = 0x33, .Unpacked = Data};
}

class DecodeAheadTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetGlobals();
    InitLeadBytes();
    // Every entry a thread can take waits for one, so that the count says which it took.
    SetDecodeAheadSteals(false);
  }
  void TearDown() override { SetDecodeAheadSteals(true); }

  // Extracts Archive into "out"; returns how many entries the threads gave.
  uint32_t Extract(const Builder& Archive) {
    Archive.Save((Scratch.Root / "arc.vok").string());
    fs::create_directories(Out);
    fs::current_path(Out);
    auto Options = std::make_unique<ExtractOptions>();
    SetUpSfxOptions(*Options, "..\\arc.vok");
    const uint32_t Before = DecodedAheadCount();
    auto Session = std::make_unique<ExtractSession>();
    Session->Run(*Options);
    fs::current_path(Scratch.Root);
    return DecodedAheadCount() - Before;
  }

  // Threads exist only with more than one processor.
  static uint32_t Expected(uint32_t Count) { return ProcessorCount() > 1 ? Count : 0; }

  test_support::ScratchFolder Scratch;
  test_support::RecordingSink Sink;
  fs::path Out = Scratch.Root / "out";
};

TEST_F(DecodeAheadTest, ThreadsGiveTheSameBytesAndLeaveDamageToTheExtraction) {
  std::vector<std::string> Data;
  Builder A;
  for (unsigned I = 0; I < 9; I++) {
    // 20 KB to 1.3 MB, above and below the 256 KB parts of the write-behind.
    Data.push_back(Text(20000 + I * 160000, I));
    Entry E = LzEntry("f" + std::to_string(I) + ".txt", Data[I]);
    if (I == 3) E.WrongCrc = true;
    if (I == 5) E.Data[E.Data.size() / 2] ^= 0x40; // damaged packed bytes
    A.Add(E);
  }
  // Not for the threads: too small, and stored.
  A.Add({.Name = "small.txt", .Data = Lz("tiny"), .Method = 0x33, .Unpacked = "tiny"});
  A.Add({.Name = "stored.txt", .Data = Text(50000, 99)});
  A.End();

  EXPECT_EQ(Extract(A), Expected(7));
  for (unsigned I = 0; I < 9; I++) {
    const fs::path Name = Out / ("f" + std::to_string(I) + ".txt");
    if (I == 3 || I == 5)
      EXPECT_FALSE(fs::exists(Name)) << I;
    else
      EXPECT_EQ(ReadWhole(Name), Data[I]) << I;
  }
  EXPECT_EQ(ReadWhole(Out / "small.txt"), "tiny");
  EXPECT_EQ(ReadWhole(Out / "stored.txt"), Text(50000, 99));
  EXPECT_EQ(Globals().ExitState.Code, EXIT_BAD_DATA);
  // Each damaged entry is reported once, by the extraction, in its place.
  EXPECT_EQ(Sink.Highlighted(), 2u);
  ASSERT_EQ(Sink.Lines.size(), 13u);
  EXPECT_EQ(Sink.Lines[4].first, "CRC failed in f3.txt");
  EXPECT_EQ(Sink.Lines[7].first, "CRC failed in f5.txt");
}

std::string Ppm(PpmEntryEncoder& Encoder, const std::string& Data, bool Solid) {
  std::vector<uint8_t> Packed;
  EXPECT_TRUE(Encoder.EncodeBuffer({reinterpret_cast<const uint8_t*>(Data.data()), Data.size()},
                                   Solid, Packed));
  return std::string(Packed.begin(), Packed.end());
}

// PPM entries are decoded by the threads too. An entry whose PPM block continues the model of
// the entry before it (allowed without the solid flag) is decoded by the extraction, which then
// holds the model that entry left, although a thread decoded that entry.
TEST_F(DecodeAheadTest, PpmEntriesAreDecodedAheadAndTheirModelGoesOn) {
  const std::vector<std::string> Data = {Text(300000, 1), Text(300000, 2), Text(200000, 3),
                                         Text(300000, 4)};
  PpmEntryEncoder Stream(DefaultPpmEntrySettings());
  PpmEntryEncoder Own(DefaultPpmEntrySettings());
  const std::string Packed[] = {Lz(Data[0]), Ppm(Stream, Data[1], false),
                                Ppm(Stream, Data[2], true), Ppm(Own, Data[3], false)};
  ASSERT_EQ(uint8_t(Packed[2][0]) & PPM_HEADER_NEW_MODEL, 0) << "the third goes on with the model";
  Builder A;
  for (unsigned I = 0; I < 4; I++)
    A.Add({.Name = "f" + std::to_string(I) + ".txt",
           .Data = Packed[I],
           .Method = METHOD_BEST,
           .Unpacked = Data[I]});
  A.End();
  EXPECT_EQ(Extract(A), Expected(3));
  for (unsigned I = 0; I < 4; I++)
    EXPECT_TRUE(ReadWhole(Out / ("f" + std::to_string(I) + ".txt")) == Data[I]) << I;
  EXPECT_EQ(Globals().ExitState.Code, EXIT_OK);
  EXPECT_EQ(Sink.Highlighted(), 0u);
}

TEST_F(DecodeAheadTest, SolidArchivesAreLeftToTheExtraction) {
  // Every entry continues the one before.
  LzEncoder Stream(3);
  Builder S(MAIN_SOLID);
  std::vector<std::string> Parts;
  for (unsigned I = 0; I < 3; I++) {
    Parts.push_back(Text(100000, 10 + I));
    S.Add({.Name = "s" + std::to_string(I) + ".txt",
           .Data = Lz(Parts[I], I > 0, &Stream),
           .Flags = uint16_t(I > 0 ? FILE_SOLID : 0),
           .Method = 0x33,
           .Unpacked = Parts[I]});
  }
  S.End();
  EXPECT_EQ(Extract(S), 0u);
  for (unsigned I = 0; I < 3; I++)
    EXPECT_EQ(ReadWhole(Out / ("s" + std::to_string(I) + ".txt")), Parts[I]) << I;
}

// A memory failure on a thread fails only its job, which the extraction decodes itself; that
// thread stops, and the others take the rest. Nothing is reported. In a child process, since
// the stopped thread stays stopped for the process.
TEST_F(DecodeAheadTest, MemoryFailureOnAThreadLeavesItsEntryToTheExtraction) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::vector<std::string> Data;
  Builder A;
  for (unsigned I = 0; I < 4; I++) {
    Data.push_back(Text(100000, 40 + I));
    A.Add(LzEntry("m" + std::to_string(I) + ".txt", Data[I]));
  }
  A.End();
  const uint32_t Threads = std::min(ProcessorCount() - 1, MAX_AHEAD_WORKERS);
  EXPECT_EXIT(
      {
        FailNextAheadJob();
        const uint32_t Taken = Extract(A);
        bool Good = Taken == (Threads > 1 ? 3u : 0u) && Sink.Highlighted() == 0 &&
                    Globals().ExitState.Code == EXIT_OK;
        for (unsigned I = 0; I < 4; I++)
          Good = Good && ReadWhole(Out / ("m" + std::to_string(I) + ".txt")) == Data[I];
        std::exit(Good ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// A run that ends while threads decode later entries stops them first: the files written so
// far stay, the one in the way is kept, and nothing else is left.
TEST_F(DecodeAheadTest, CancelledRunStopsTheThreads) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Builder A;
  A.Add(LzEntry("a.txt", Text(200000, 1)));
  A.Add(LzEntry("taken.txt", Text(200000, 2)));
  for (unsigned I = 0; I < 6; I++)
    A.Add(LzEntry("later" + std::to_string(I) + ".txt", Text(900000, 3 + I)));
  A.End();
  fs::create_directories(Out);
  test_support::WriteWhole(Out / "taken.txt", "old");
  // No prompt answers the replace question: the run is cancelled there.
  EXPECT_EXIT(Extract(A), ::testing::ExitedWithCode(255), "");
  EXPECT_EQ(ReadWhole(Out / "a.txt"), Text(200000, 1));
  EXPECT_EQ(ReadWhole(Out / "taken.txt"), "old");
  for (unsigned I = 0; I < 6; I++)
    EXPECT_FALSE(fs::exists(Out / ("later" + std::to_string(I) + ".txt"))) << I;
}

} // namespace
