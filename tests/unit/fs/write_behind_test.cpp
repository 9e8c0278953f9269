#include "base/report.h"
#include "base/report_sink.h"
#include "fs/file.h"
#include "support/faulty_file_system.h"
#include "support/recording_sink.h"
#include "support/scoped_lead_bytes.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <string>

namespace {

class WriteBehindTest : public ::testing::Test {
protected:
  ScopedLeadBytes Table;
  RecordingSink Sink;
  TempFolder Temp;

  // Blocks of many sizes: single bytes, a slot's size and one more, several slots at once.
  static std::string Pattern(size_t Size, int Seed) {
    std::string S(Size, '\0');
    for (size_t I = 0; I < Size; I++)
      S[I] = char((I * 131 + I / 977 + size_t(Seed) * 17) & 0xFF);
    return S;
  }

  // Writes Blocks through write-behind into Name; returns what they add up to.
  std::string WriteBlocks(FileObject& File, const std::vector<size_t>& Sizes) {
    std::string All;
    for (size_t I = 0; I < Sizes.size(); I++) {
      const std::string Block = Pattern(Sizes[I], int(I));
      File.Write(Block.data(), uint32_t(Block.size()));
      All += Block;
    }
    return All;
  }

  const std::vector<size_t> Sizes = {1, 262145, 3, 1048576 + 17, 262144, 5000, 2500000, 1};
};

TEST_F(WriteBehindTest, BlocksLandInOrderAndEveryCallWaitsForThem) {
  FileObject File;
  ASSERT_TRUE(File.Create(Temp.Path("out.bin").c_str()));
  ASSERT_TRUE(File.StartWriteBehind());
  const std::string Want = WriteBlocks(File, Sizes);
  EXPECT_EQ(File.Tell(), int64_t(Want.size()));
  // Seek and write again: the queue is empty before the position moves.
  File.Write("tail", 4);
  ASSERT_TRUE(File.Seek(0, SEEK_FROM_BEGIN));
  File.Write("HEAD", 4);
  ASSERT_TRUE(File.Close());
  EXPECT_FALSE(File.WriteBehind);
  EXPECT_EQ(Temp.ReadFile("out.bin"), "HEAD" + Want.substr(4) + "tail");
  EXPECT_TRUE(Sink.Boxes.empty());
}

// A failed write is asked about by a later call of the writing thread; Retry writes the block
// again from where it started (here the retry fails once more, after part of it landed), and
// the blocks queued after it follow.
TEST_F(WriteBehindTest, FailedWriteIsAskedAboutLaterAndRetried) {
  FileObject File;
  ASSERT_TRUE(File.Create(Temp.Path("retry.bin").c_str()));
  ASSERT_TRUE(File.StartWriteBehind());
  FaultyFileSystem Faults;
  // The second slot's write and its first retry: 1000 bytes land, then the disk is full.
  Faults.FailCall(FileCall::WRITE, 2, 2, 1000);
  Sink.BoxAnswers = {BOX_RESULT_RETRY, BOX_RESULT_RETRY};
  const std::string Want = WriteBlocks(File, {3000, 300000, 7000});
  ASSERT_TRUE(File.Close());
  EXPECT_EQ(Temp.ReadFile("retry.bin"), Want);
  ASSERT_EQ(Sink.Boxes.size(), 2u);
  EXPECT_EQ(Sink.Boxes[0].Flags, unsigned(BOX_ICON_WARNING | BOX_RETRY_CANCEL));
}

TEST_F(WriteBehindTest, SilentFileLosesOnlyTheFailedBlock) {
  FileObject File;
  ASSERT_TRUE(File.Create(Temp.Path("quiet.bin").c_str()));
  File.ReportErrors = false;
  ASSERT_TRUE(File.StartWriteBehind());
  FaultyFileSystem Faults;
  Faults.FailCall(FileCall::WRITE, 2);
  File.Write("first", 5);
  File.FinishWrites();
  File.Write("lost", 4);
  File.FinishWrites();
  File.Write("third", 5);
  ASSERT_TRUE(File.Close());
  EXPECT_EQ(Temp.ReadFile("quiet.bin"), "firstthird");
  EXPECT_TRUE(Sink.Boxes.empty());
}

TEST_F(WriteBehindTest, DeleteDropsWhatIsQueued) {
  FileObject File;
  ASSERT_TRUE(File.Create(Temp.Path("gone.bin").c_str()));
  ASSERT_TRUE(File.StartWriteBehind());
  (void)WriteBlocks(File, Sizes);
  EXPECT_TRUE(File.Delete());
  EXPECT_FALSE(Temp.Exists("gone.bin"));
  // The queue serves the next file.
  FileObject Next;
  ASSERT_TRUE(Next.Create(Temp.Path("next.bin").c_str()));
  ASSERT_TRUE(Next.StartWriteBehind());
  Next.Write("next", 4);
  ASSERT_TRUE(Next.Close());
  EXPECT_EQ(Temp.ReadFile("next.bin"), "next");
}

using WriteBehindDeathTest = WriteBehindTest;

// Cancel after a failed write ends the run with exit code 5 and removes the output, while the
// background thread holds blocks queued after the failed one.
TEST_F(WriteBehindDeathTest, CancelEndsTheRunAndRemovesTheOutput) {
  // A forked child would have the queue but not its thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string Name = Temp.Path("damaged.bin");
  EXPECT_EXIT(
      {
        FileObject Output;
        if (!Output.Create(Name.c_str()) || !Output.StartWriteBehind()) std::abort();
        FaultyFileSystem Faults;
        Faults.FailCall(FileCall::WRITE, 2, 1, 4);
        Sink.BoxAnswers = {BOX_RESULT_CANCEL};
        (void)WriteBlocks(Output, Sizes);
        Output.FinishWrites();
        std::abort(); // not reached
      },
      ::testing::ExitedWithCode(EXIT_WRITE_FAILED), "");
  EXPECT_FALSE(Temp.Exists("damaged.bin"));
}

} // namespace
