/*
 * Feeds a pipe from a small file of known bytes and checks what comes out, with no extraction
 * session around it. SetUp attaches the opened file as the source, and a test that reads or copies
 * first sets PackedLeft, the number of packed bytes the pipe may still take. The results are
 * compared with slices of the same bytes, along with the pipe's counters and running CRCs. The
 * source keeps its file position between calls, so a second read continues where the first one
 * stopped.
 */
#include "archive/archive_reader.h"
#include "base/crc32.h"
#include "base/globals.h"
#include "extract/data_pipe.h"
#include "fs/charset.h"
#include "fs/file.h"
#include "unit/extract/test_support.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class DataPipeTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetGlobals();
    InitLeadBytes();
    for (int I = 0; I < 300; I++)
      Data.push_back(char('a' + I % 26));
    test_support::WriteWhole(Scratch.Root / "data.bin", Data);
    // Opened by its bare name, which works only while the scratch folder is the current folder.
    ASSERT_TRUE(Source.Open("data.bin"));
    Pipe.AttachFiles(&Source, nullptr);
  }

  // Starts from 0xFFFFFFFF like the pipe's own CRC fields, so a field that was never updated still
  // reads 0xFFFFFFFF.
  uint32_t CrcOf(const std::string& S) const { return Crc32(0xFFFFFFFF, S.data(), S.size()); }

  test_support::ScratchFolder Scratch;
  test_support::RecordingSink Sink;
  std::string Data;
  ArchiveReader Source;
  DataPipe Pipe;
};

TEST_F(DataPipeTest, ReadStopsAtTheEndOfTheDataArea) {
  Pipe.PackedLeft = 100;
  uint8_t Buffer[256];
  EXPECT_EQ(Pipe.ReadPacked(Buffer, 64), 64);
  // Only 100 - 64 = 36 bytes remain, so the request for 64 is cut short; the next one returns 0.
  EXPECT_EQ(Pipe.ReadPacked(Buffer, 64), 36);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(Buffer), 36), Data.substr(64, 36));
  EXPECT_EQ(Pipe.ReadPacked(Buffer, 64), 0);
  EXPECT_EQ(Pipe.PackedRead, 100u);
  EXPECT_EQ(Pipe.PackedLeft, 0u);
}

TEST_F(DataPipeTest, ClosedSourceCannotBeRead) {
  Pipe.PackedLeft = 10;
  Source.Close();
  uint8_t Buffer[16];
  EXPECT_EQ(Pipe.ReadPacked(Buffer, 16), -1);
}

TEST_F(DataPipeTest, PackedCrcOnlyForAPartThatContinues) {
  Pipe.PackedLeft = 50;
  uint8_t Buffer[64];
  ASSERT_EQ(Pipe.ReadPacked(Buffer, 50), 50);
  EXPECT_EQ(Pipe.PartPackedCrc, 0xFFFFFFFFu);
  // The flag is set between two reads of 50 bytes, so the CRC covers bytes 50 to 99 only.
  Source.FileHeader.Flags = FILE_SPLIT_AFTER;
  Pipe.PackedLeft = 50;
  ASSERT_EQ(Pipe.ReadPacked(Buffer, 50), 50);
  EXPECT_EQ(Pipe.PartPackedCrc, CrcOf(Data.substr(50, 50)));
}

TEST_F(DataPipeTest, StoredCopyNeverDeliversMoreThanTheUnpackedSize) {
  std::vector<uint8_t> Memory(300, 0);
  Pipe.DeliverToMemory(Memory.data(), Memory.size());
  Pipe.PackedLeft = 200;
  Pipe.CopyStoredData(120);
  EXPECT_EQ(Pipe.UnpackedWritten, 120u);
  // All 200 packed bytes are consumed although the last 80 are not delivered.
  EXPECT_EQ(Pipe.PackedRead, 200u);
  EXPECT_EQ(std::string(Memory.begin(), Memory.begin() + 120), Data.substr(0, 120));
  EXPECT_EQ(Memory[120], 0);
  EXPECT_EQ(Pipe.UnpackedCrc, CrcOf(Data.substr(0, 120)));
}

TEST_F(DataPipeTest, MemoryTargetDropsABlockThatDoesNotFit) {
  uint8_t Memory[8] = {};
  Pipe.DeliverToMemory(Memory, sizeof Memory);
  const uint8_t Block[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  Pipe.WriteUnpacked(Block, 5);
  // Five bytes are in and three are free: the block is dropped whole, not cut, yet still counted,
  // giving 10.
  Pipe.WriteUnpacked(Block, 5);
  EXPECT_EQ(Pipe.UnpackedWritten, 10u);
  EXPECT_EQ(Memory[4], 5);
  EXPECT_EQ(Memory[5], 0);
}

TEST_F(DataPipeTest, DiscardedOutputIsCountedAndCheckedButNotWritten) {
  FileObject Out;
  ASSERT_TRUE(Out.Create("out.bin"));
  // The null source leaves the one from SetUp attached, as the copies below show.
  Pipe.AttachFiles(nullptr, &Out);
  Pipe.DiscardOutput = true;
  Pipe.PackedLeft = 300;
  Pipe.CopyStoredData(300);
  EXPECT_EQ(Pipe.UnpackedWritten, 300u);
  EXPECT_EQ(Pipe.UnpackedCrc, CrcOf(Data));
  EXPECT_EQ(Out.GetLength(), 0);

  Pipe.DiscardOutput = false;
  Pipe.ResetEntryState();
  Pipe.SkipUnpackedCrc = true;
  // The first copy used up all 300 bytes, so the source must go back to the start.
  ASSERT_TRUE(Source.Seek(0, SEEK_FROM_BEGIN));
  Pipe.PackedLeft = 300;
  Pipe.CopyStoredData(300);
  EXPECT_EQ(Out.GetLength(), 300);
  EXPECT_EQ(Pipe.UnpackedCrc, 0xFFFFFFFFu);
  Out.Close();
  EXPECT_EQ(test_support::ReadWhole(Scratch.Root / "out.bin"), Data);
}

TEST_F(DataPipeTest, ProgressIsThePartOfTheArchiveRead) {
  Pipe.ProgressTotal = 400;
  Source.BlockStart = 100;
  Pipe.PackedLeft = 100;
  uint8_t Buffer[128];
  ASSERT_EQ(Pipe.ReadPacked(Buffer, 100), 100);
  // Block start 100 plus 100 bytes read, out of 400, is 50 percent.
  EXPECT_EQ(Sink.LastPercent, 50);
  Pipe.ProgressEnabled = false;
  Sink.LastPercent = -1;
  Pipe.PackedLeft = 10;
  ASSERT_EQ(Pipe.ReadPacked(Buffer, 10), 10);
  EXPECT_EQ(Sink.LastPercent, -1);
}

} // namespace
