/*
 * Exercises FileObject on real files in a temporary folder, from creating and reading through
 * resizing to deletion, and shows what follows when one of these calls fails. The fixture supplies
 * the lead byte table, a sink that records messages and answers boxes, and the folder; tests build
 * names with Temp.Path and inspect the disk afterwards. Failures come from a FaultyFileSystem that
 * lives in the scope of the test. FileObjects also share the global OpenFiles table, whose used
 * slots several tests count, so those counts rely on earlier objects having been closed or
 * destroyed.
 */
#include "base/globals.h"
#include "base/report.h"
#include "base/report_sink.h"
#include "fs/file.h"
#include "fs/file_attributes.h"
#include "support/faulty_file_system.h"
#include "support/recording_sink.h"
#include "support/scoped_lead_bytes.h"
#include "support/temp_folder.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// Members are destroyed in reverse order, so the folder goes first, while the sink and the lead
// byte table still exist.
class FileTest : public ::testing::Test {
protected:
  ScopedLeadBytes Table;
  RecordingSink Sink;
  TempFolder Temp;

  // Creates Name with Content through a FileObject that is then closed.
  void MakeFile(const std::string& Name, const std::string& Content) {
    // The explicit Close is what keeps the file, as a created file destroyed while open is
    // removed. A failed ASSERT here returns from this helper only, so the calling test carries on
    // without the file.
    FileObject File;
    ASSERT_TRUE(File.Create(Temp.Path(Name).c_str()));
    File.Write(Content.data(), uint32_t(Content.size()));
    ASSERT_TRUE(File.Close());
  }
};

// Counts the slots in use, which can be fewer than the files open once the table is full.
size_t CountOpenFiles() {
  size_t Count = 0;
  for (FileObject* Slot : OpenFiles)
    Count += Slot != nullptr;
  return Count;
}

TEST_F(FileTest, CreateWriteReadBack) {
  FileObject File;
  const std::string Name = Temp.Path("out.bin");
  ASSERT_TRUE(File.Create(Name.c_str()));
  EXPECT_TRUE(File.Created);
  EXPECT_STREQ(File.Path, Name.c_str());
  EXPECT_TRUE(File.PathW.Empty());
  File.Write("hello, world", 12);
  EXPECT_EQ(File.Tell(), 12);
  EXPECT_EQ(File.GetLength(), 12);
  EXPECT_EQ(File.Tell(), 12); // GetLength keeps the position
  ASSERT_TRUE(File.Seek(7, SEEK_FROM_BEGIN));
  char Buffer[16] = {};
  // From offset 7 of 12 bytes only 5 are left, so asking for 16 returns 5. The zeroed buffer
  // supplies the terminator for the comparison below.
  EXPECT_EQ(File.Read(Buffer, sizeof Buffer), 5);
  EXPECT_STREQ(Buffer, "world");
  EXPECT_EQ(File.Read(Buffer, sizeof Buffer), 0); // end of file
  const uint32_t Serial = File.CloseSerial;
  EXPECT_TRUE(File.Close());
  EXPECT_EQ(File.CloseSerial, Serial + 1);
  EXPECT_TRUE(File.Close()); // closing a closed file succeeds and counts too
  EXPECT_EQ(File.CloseSerial, Serial + 2);
  EXPECT_EQ(Temp.ReadFile("out.bin"), "hello, world");
}

TEST_F(FileTest, OpenKeepsPreviousStateOnFailure) {
  MakeFile("a.txt", "abc");
  FileObject File;
  ASSERT_TRUE(File.Open(Temp.Path("a.txt").c_str()));
  const FileHandle Handle = File.Handle;
  // Set by hand so that the check below can tell that a failed Open clears it. Handle and path
  // must still be those of a.txt, and the byte read at the end shows that the old handle still
  // works.
  File.Created = true;
  EXPECT_FALSE(File.Open(Temp.Path("missing.txt").c_str()));
  EXPECT_FALSE(File.Created);
  EXPECT_EQ(File.Handle, Handle);
  EXPECT_STREQ(File.Path, Temp.Path("a.txt").c_str());
  EXPECT_EQ(File.ReadByte(), 'a');
}

TEST_F(FileTest, OpenFromWideNameOnly) {
  MakeFile("wide.txt", "w");
  const std::string Name = Temp.Path("wide.txt");
  // Widening character by character is exact for ASCII only, so this relies on an ASCII path to
  // the temporary folder.
  const std::u16string Wide(Name.begin(), Name.end());
  FileObject File;
  ASSERT_TRUE(File.Open(nullptr, Wide.c_str()));
  EXPECT_STREQ(File.Path, Name.c_str());
  EXPECT_EQ(std::u16string(File.PathW), Wide);
}

TEST_F(FileTest, SeekRules) {
  MakeFile("ten.bin", "0123456789");
  FileObject File;
  ASSERT_TRUE(File.Open(Temp.Path("ten.bin").c_str()));
  // The rows share one open file, so a SEEK_FROM_CURRENT row starts where the row before it ended:
  // 10 - 3 = 7, 7 + 2 = 9, 9 - 4 = 5. Their order therefore matters. Position 20 lies beyond the
  // 10 bytes and is accepted; the last row lands exactly on the start.
  struct Case {
    int64_t Offset;
    SeekMethod Method;
    int64_t Position;
  } Cases[] = {{-3, SEEK_FROM_END, 7}, {2, SEEK_FROM_CURRENT, 9}, {-4, SEEK_FROM_CURRENT, 5},
               {0, SEEK_FROM_END, 10}, {4, SEEK_FROM_BEGIN, 4},   {20, SEEK_FROM_BEGIN, 20},
               {-10, SEEK_FROM_END, 0}};
  for (const Case& C : Cases) {
    ASSERT_TRUE(File.Seek(C.Offset, C.Method));
    EXPECT_EQ(File.Tell(), C.Position) << C.Offset << " from " << C.Method;
  }
  // The next seek aims at 10 - 11 = -1. Reporting must be off for it, because a reported seek
  // failure ends the process, as ReadSeekAndCloseFailuresEndTheRun shows.
  File.ReportErrors = false;
  EXPECT_FALSE(File.Seek(-11, SEEK_FROM_END)); // before the start
  FileObject Closed;
  EXPECT_TRUE(Closed.Seek(5, SEEK_FROM_BEGIN)); // a closed file: succeeds, does nothing
  EXPECT_TRUE(Closed.TrySeek(-5, SEEK_FROM_END));
}

TEST_F(FileTest, SetSizeAndTruncate) {
  MakeFile("size.bin", "0123456789");
  FileObject File;
  ASSERT_TRUE(File.Open(Temp.Path("size.bin").c_str(), nullptr, true));
  ASSERT_TRUE(File.SetSize(4));
  EXPECT_EQ(File.Tell(), 0);
  EXPECT_EQ(File.GetLength(), 4);
  ASSERT_TRUE(File.SetSize(6));
  EXPECT_EQ(File.GetLength(), 6);
  // Truncate takes no size but cuts at the current position, so this seek decides that two bytes
  // remain.
  ASSERT_TRUE(File.Seek(2, SEEK_FROM_BEGIN));
  ASSERT_TRUE(File.Truncate());
  EXPECT_EQ(File.GetLength(), 2);
  File.Close();
  EXPECT_EQ(Temp.ReadFile("size.bin"), "01");
}

// The guard notes the position when constructed and restores it when destroyed, unless the file
// was closed and opened again in between. In the first block the position goes 2, 5, 2. In the
// second it stays at 4, since the 2 noted there belonged to a.bin.
TEST_F(FileTest, PositionGuardRestoresUnlessReopened) {
  MakeFile("a.bin", "abcdef");
  MakeFile("b.bin", "ghijkl");
  FileObject File;
  ASSERT_TRUE(File.Open(Temp.Path("a.bin").c_str()));
  ASSERT_TRUE(File.Seek(2, SEEK_FROM_BEGIN));
  {
    FilePositionGuard Guard(File);
    ASSERT_TRUE(File.Seek(5, SEEK_FROM_BEGIN));
  }
  EXPECT_EQ(File.Tell(), 2);
  {
    FilePositionGuard Guard(File);
    File.Close();
    ASSERT_TRUE(File.Open(Temp.Path("b.bin").c_str()));
    ASSERT_TRUE(File.Seek(4, SEEK_FROM_BEGIN));
  }
  EXPECT_EQ(File.Tell(), 4); // the other volume keeps its own position
}

TEST_F(FileTest, DestroyedWhileOpenRemovesCreatedFiles) {
  // A file is removed by the destructor only if it was created, may be deleted and is still open.
  // The first row meets all three conditions and each later row breaks exactly one of them, so its
  // file survives.
  struct Case {
    bool Create;
    bool MayDelete;
    bool CloseFirst;
    bool Survives;
  } Cases[] = {{true, true, false, false},
               {true, false, false, true},
               {true, true, true, true}, // closed normally: kept
               {false, true, false, true}};
  int Index = 0;
  for (const Case& C : Cases) {
    const std::string Name = "case" + std::to_string(Index++);
    if (!C.Create) MakeFile(Name, "x");
    {
      // The inner scope makes the destructor run before the disk is checked.
      FileObject File;
      File.MayDelete = C.MayDelete;
      if (C.Create) {
        ASSERT_TRUE(File.Create(Temp.Path(Name).c_str()));
        File.Write("x", 1);
      } else {
        ASSERT_TRUE(File.Open(Temp.Path(Name).c_str()));
      }
      if (C.CloseFirst) File.Close();
    }
    EXPECT_EQ(Temp.Exists(Name), C.Survives) << Name;
  }
  // Destruction has to free the table slot as well, including for files that were never closed
  // explicitly.
  EXPECT_EQ(CountOpenFiles(), 0u);
}

TEST_F(FileTest, DeleteHonoursMayDelete) {
  FileObject File;
  ASSERT_TRUE(File.Create(Temp.Path("d.txt").c_str()));
  // A refused Delete must leave the object open and usable, so that the same object can delete its
  // file once the flag is set again. The successful Delete also closes it.
  File.MayDelete = false;
  EXPECT_FALSE(File.Delete());
  EXPECT_TRUE(File.IsOpen());
  File.MayDelete = true;
  EXPECT_TRUE(File.Delete());
  EXPECT_FALSE(File.IsOpen());
  EXPECT_FALSE(Temp.Exists("d.txt"));
}

TEST_F(FileTest, CloseAllFilesRemovesOnlyCreatedOpenFiles) {
  MakeFile("input.txt", "in");
  auto Input = std::make_unique<FileObject>();
  auto Output = std::make_unique<FileObject>();
  auto Kept = std::make_unique<FileObject>();
  ASSERT_TRUE(Input->Open(Temp.Path("input.txt").c_str()));
  ASSERT_TRUE(Output->Create(Temp.Path("output.txt").c_str()));
  ASSERT_TRUE(Kept->Create(Temp.Path("kept.txt").c_str()));
  // Kept differs from Output in this flag alone, which is why only Output disappears from the
  // disk. Input stays because it was opened, not created.
  Kept->MayDelete = false;
  EXPECT_EQ(CountOpenFiles(), 3u);
  EXPECT_TRUE(CloseAllFiles());
  EXPECT_EQ(CountOpenFiles(), 0u);
  EXPECT_FALSE(Input->IsOpen());
  EXPECT_FALSE(Output->IsOpen());
  // CloseAllFiles turned this off, not the test. It matters because a close failure that is
  // reported ends the run.
  EXPECT_FALSE(Input->ReportErrors);
  EXPECT_TRUE(Temp.Exists("input.txt"));
  EXPECT_FALSE(Temp.Exists("output.txt"));
  EXPECT_TRUE(Temp.Exists("kept.txt"));
}

TEST_F(FileTest, TableFullStillOpensFiles) {
  MakeFile("many.txt", "m");
  std::vector<std::unique_ptr<FileObject>> Files;
  // Goes four files beyond the table. Those still open but get no slot, so the count stops at
  // MAX_OPEN_FILES, and destroying them must leave the table in order too.
  for (size_t I = 0; I < MAX_OPEN_FILES + 4; I++) {
    Files.push_back(std::make_unique<FileObject>());
    ASSERT_TRUE(Files.back()->Open(Temp.Path("many.txt").c_str())) << I;
  }
  EXPECT_EQ(CountOpenFiles(), MAX_OPEN_FILES);
  Files.clear();
  EXPECT_EQ(CountOpenFiles(), 0u);
}

TEST_F(FileTest, OverLongNamesAreRefused) {
  const std::string Long = Temp.Path(std::string(1100, 'n'));
  const std::u16string LongW(1100, u'n');
  FileObject File;
  EXPECT_FALSE(File.Create(Long.c_str()));
  EXPECT_FALSE(File.IsOpen());
  // Created is true although nothing was created, whereas a failed Open clears it. Read it
  // together with IsOpen.
  EXPECT_TRUE(File.Created);
  EXPECT_LT(File.Path.Length(), PATH_CAPACITY);
  // A usable narrow name does not rescue an over-long wide one: the call fails instead of falling
  // back to "short".
  EXPECT_FALSE(File.Create("short", LongW.c_str()));
  EXPECT_FALSE(File.Open(Long.c_str()));
  EXPECT_FALSE(File.Open(nullptr, LongW.c_str()));
  EXPECT_FALSE(File.Open(nullptr, nullptr));
  EXPECT_FALSE(PathExists(Long.c_str(), nullptr));
  EXPECT_FALSE(RemoveFile(Long.c_str(), LongW.c_str()));
}

TEST_F(FileTest, OrReportVariants) {
  Sink.Texts[MSG_CANNOT_OPEN] = "cannot open %s";
  Sink.Texts[MSG_CANNOT_CREATE] = "cannot create %s";
  FileObject File;
  const std::string Missing = Temp.Path("missing.txt");
  EXPECT_FALSE(File.OpenOrReport(Missing.c_str()));
  const std::string Unwritable = Temp.Path("no\\such\\folder\\x.txt");
  EXPECT_FALSE(File.CreateOrReport(Unwritable.c_str()));
  ASSERT_EQ(Sink.Log.size(), 2u);
  EXPECT_EQ(Sink.Log[0].Text, "cannot open " + Missing);
  EXPECT_TRUE(Sink.Log[0].Highlighted);
  EXPECT_EQ(Sink.Log[1].Text, "cannot create " + Unwritable);
  // A failed create also sets the exit code of the run, although the call itself returns and the
  // process goes on.
  EXPECT_EQ(Globals().ExitState.Code, EXIT_CREATE_FAILED);
}

TEST_F(FileTest, RetriedWriteLandsOnceWhereItStarted) {
  FileObject File;
  ASSERT_TRUE(File.Create(Temp.Path("retry.bin").c_str()));
  File.Write("head:", 5);
  FaultyFileSystem Faults;
  Faults.FailCall(FileCall::WRITE, 1, 2, 3); // twice: 3 bytes land, then the disk is full
  // One answer for each of the two failures; the third attempt succeeds. Each attempt must start
  // again at offset 5, or the 3 bytes that landed each time would stay in front and the file would
  // read "head:0120120123456789:tail".
  Sink.BoxAnswers = {BOX_RESULT_RETRY, BOX_RESULT_RETRY};
  File.Write("0123456789", 10);
  File.Write(":tail", 5);
  File.Close();
  EXPECT_EQ(Temp.ReadFile("retry.bin"), "head:0123456789:tail");
  ASSERT_EQ(Sink.Boxes.size(), 2u);
  EXPECT_EQ(Sink.Boxes[0].Flags, unsigned(BOX_ICON_WARNING | BOX_RETRY_CANCEL));
}

TEST_F(FileTest, SilentFilesIgnoreFailures) {
  MakeFile("quiet.bin", "data");
  FileObject File;
  ASSERT_TRUE(File.Open(Temp.Path("quiet.bin").c_str(), nullptr, true));
  File.ReportErrors = false;
  FaultyFileSystem Faults;
  Faults.FailCall(FileCall::WRITE, 1);
  File.Write("lost", 4); // goes unnoticed
  Faults.FailCall(FileCall::READ, 1);
  char Buffer[4];
  // -1 sets a failure apart from the 0 that Read returns at the end of the file.
  EXPECT_EQ(File.Read(Buffer, 4), -1);
  Faults.FailCall(FileCall::SEEK, 1);
  EXPECT_EQ(File.Tell(), -1);
  Faults.FailCall(FileCall::SEEK, 1);
  EXPECT_FALSE(File.Seek(0, SEEK_FROM_BEGIN));
  Faults.FailCall(FileCall::CLOSE, 1);
  EXPECT_FALSE(File.Close());
  EXPECT_TRUE(Sink.Boxes.empty());
  EXPECT_TRUE(Sink.Log.empty());
  // File is still in scope, so it was the failed Close, not the destructor, that freed the slot.
  EXPECT_EQ(CountOpenFiles(), 0u);
}

using FileDeathTest = FileTest;

// Cancel after a failed write ends the run with exit code 5, and the output file that was
// being written is removed on the way out.
TEST_F(FileDeathTest, CancelledWriteEndsTheRunAndRemovesTheOutput) {
  const std::string Name = Temp.Path("damaged.bin");
  const std::string Input = Temp.Path("input.bin");
  MakeFile("input.bin", "keep me");
  // The block runs in a child process. The box answer and the fault set inside it never reach this
  // process; only the exit status and the files on disk do, hence the checks afterwards. Reaching
  // std::abort gives a different status and fails the test.
  EXPECT_EXIT(
      {
        FileObject Source;
        FileObject Output;
        if (!Source.Open(Input.c_str()) || !Output.Create(Name.c_str())) std::abort();
        Output.Write("first block", 11);
        FaultyFileSystem Faults;
        Faults.FailCall(FileCall::WRITE, 1, 1, 4);
        Sink.BoxAnswers = {BOX_RESULT_CANCEL};
        Output.Write("second block", 12);
        std::abort(); // not reached
      },
      ::testing::ExitedWithCode(EXIT_WRITE_FAILED), "");
  EXPECT_FALSE(Temp.Exists("damaged.bin"));
  EXPECT_EQ(Temp.ReadFile("input.bin"), "keep me");
}

TEST_F(FileDeathTest, ReadSeekAndCloseFailuresEndTheRun) {
  MakeFile("in.bin", "data");
  const std::string Name = Temp.Path("in.bin");
  const FileCall Calls[] = {FileCall::READ, FileCall::SEEK, FileCall::CLOSE};
  // Each failure ends its process, so each kind of call gets its own child. The file is opened
  // before the fault is armed, so that the fault cannot hit a call made by Open.
  for (const FileCall Call : Calls) {
    EXPECT_EXIT(
        {
          FileObject File;
          if (!File.Open(Name.c_str())) std::abort();
          FaultyFileSystem Faults;
          Faults.FailCall(Call, 1);
          char Buffer[4];
          if (Call == FileCall::READ)
            (void)File.Read(Buffer, 4);
          else if (Call == FileCall::SEEK)
            File.Seek(1, SEEK_FROM_BEGIN);
          else
            File.Close();
          std::abort();
        },
        ::testing::ExitedWithCode(EXIT_FATAL), "")
        << int(Call);
  }
}

} // namespace
