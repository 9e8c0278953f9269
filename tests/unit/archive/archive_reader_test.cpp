/*
 * Exercises ArchiveReader on small archives composed byte by byte and written to temporary files.
 * A test joins the signature, a main header and further blocks, opens the result and calls
 * RecognizeArchive, which also looks ahead for a comment and then puts the position back. From
 * there ReadBlockHeader and SkipToNextBlock alternate to walk the blocks. Outcomes are judged by
 * the reader's public fields, the process-wide exit state and the text collected in Sink, so many
 * loops over cases reset the globals first. Paths that end the process run as death tests, and the
 * encrypted-header tests swap in a simple cipher for their duration.
 */
#include "archive/archive_reader.h"
#include "archive/header_crypto.h"
#include "archive_test_util.h"
#include "base/report.h"
#include "fs/charset.h"
#include "support/faulty_file_system.h"

#include <gtest/gtest.h>
#include <memory>
#include <random>

using namespace archive_test;

namespace {

// The lowest field counts two-second units, so 21 stands for 42 seconds. An odd second can't be
// expressed here; the extended-time tests rely on that when they expect 43.
constexpr uint32_t DOS_TIME =
    (44u << 25) | (6u << 21) | (15u << 16) | (13u << 11) | (37u << 5) | 21u;

// Members are destroyed in reverse order: Reader goes before File, and both before Sink. The file
// object therefore outlives the reader that has it open, and the sink outlives both; keep the
// declaration order when adding members.
class ArchiveReaderTest : public ::testing::Test {
protected:
  // Exit state is global, so without this reset a warning left by one test would show up in the
  // Exit() checks of the next.
  void SetUp() override { ResetGlobals(); }

  // Writes Content to a file and opens it (not yet recognised).
  void Load(const Bytes& Content) {
    // Held in a member because a local TempFile would be destroyed when Load returns, before the
    // test has read any header through Reader.
    File = std::make_unique<TempFile>(Content);
    // A failed ASSERT in a helper leaves just the helper, not the calling test, so the test body
    // still runs on after a failure here.
    ASSERT_TRUE(Reader.Open(File->Path()));
  }
  // Loads an archive made of the signature, a plain main header and Blocks.
  void LoadArchive(const Bytes& Blocks) {
    // The signature takes 7 bytes and the plain main header 13, so Blocks begins at position 20.
    // Several tests seek to or compare with that number.
    Load(Concat({Signature(), MainBlock(), Blocks}));
    ASSERT_TRUE(Reader.RecognizeArchive(false));
  }
  // Reads the one file entry of Entry (followed by an end block).
  const EntryHeader& ReadEntry(const EntryFields& Entry) {
    // The result is a reference into Reader, not a copy, so a later read of a header of the same
    // kind can change what the caller sees. Copy the values that must survive another
    // ReadBlockHeader.
    LoadArchive(Concat({MakeEntry(Entry), EndBlock()}));
    // EXPECT rather than ASSERT because the function returns a value, and the ASSERT macros can be
    // used just in functions returning void.
    EXPECT_NE(0u, Reader.ReadBlockHeader());
    return Entry.Type == SUB_BLOCK ? Reader.SubHeader : Reader.FileHeader;
  }
  ExitCode Exit() const { return Globals().ExitState.Code; }

  RecordingSink Sink;
  std::unique_ptr<TempFile> File;
  ArchiveReader Reader;
};

// Type is left at the default of EntryFields; tests for sub-blocks set it to SUB_BLOCK afterwards.
EntryFields NamedEntry(const std::string& Name, uint16_t Flags = 0) {
  EntryFields E;
  E.Flags = Flags;
  E.NameField = NameBytes(Name);
  E.DosTime = DOS_TIME;
  return E;
}

} // namespace

// --- Finding the archive ----------------------------------------------------------------------

TEST_F(ArchiveReaderTest, FindsTheSignatureOnlyWithinTheSearchWindow) {
  struct Case {
    size_t Offset;
    bool Found;
  };
  // The signature is 7 bytes long, so at offset 524272 its last byte is number 524278, the last
  // one searched; one step further puts it at 524279 and the match is lost. Offset 3 fails because
  // the signature would cover bytes 3 to 9, neither at the very start nor wholly behind the first
  // 7 bytes.
  const Case Cases[] = {{0, true},      {3, false} /* overlaps the first 7 bytes */,
                        {7, true},      {70000, true},
                        {524272, true}, {524273, false} /* last byte beyond the window */};
  for (const Case& C : Cases) {
    Bytes Content(C.Offset, 0x90);
    Append(Content, Concat({Signature(), MainBlock(), EndBlock()}));
    TempFile F(Content);
    ArchiveReader R;
    ASSERT_TRUE(R.Open(F.Path()));
    EXPECT_EQ(C.Found, R.RecognizeArchive(false)) << C.Offset;
    if (C.Found)
      EXPECT_EQ(C.Offset, R.SignaturePos);
    else
      EXPECT_EQ(ReaderFault::NO_SIGNATURE, R.LastFault);
  }
  // A missing signature is recorded in LastFault without any message. The text about an unknown
  // format comes from OpenChecked, which has its own test below.
  EXPECT_EQ("", Sink.Log());
}

// Checks that the search resumes correctly after a partial match. With 9 filler bytes and 6
// signature bytes in front, the attempt begun at 9 fails at byte 15, which is itself the first
// byte of the real signature. A search that dropped the mismatching byte would miss the archive at
// 15.
TEST_F(ArchiveReaderTest, PartsOfTheSignatureBeforeItAreNoMatch) {
  const Bytes Whole = Signature();
  const Bytes OneByte(Whole.begin(), Whole.begin() + 1);
  const Bytes AllButLast(Whole.begin(), Whole.end() - 1);
  // Flipping the lowest bit guarantees a value different from the real last byte, whatever that
  // byte is.
  const Bytes LastByteWrong = [&] {
    Bytes B = Whole;
    B.back() ^= 1;
    return B;
  }();
  // Decoys placed before the archive, then its offset.
  const std::vector<std::pair<Bytes, const char*>> Decoys = {
      {Concat({Bytes(9, 0x90), OneByte, OneByte, OneByte}), "first bytes back to back"},
      {Concat({Bytes(9, 0x90), AllButLast}), "all but the last byte, run into the real one"},
      {Concat({Bytes(9, 0x90), LastByteWrong, LastByteWrong}), "last byte wrong, twice"},
      {Concat({Bytes(9, 0x90), Bytes(5000, Whole[0])}), "a long run of the first byte"},
  };
  for (const auto& [Prefix, What] : Decoys) {
    Bytes Content = Prefix;
    Append(Content, Concat({Signature(), MainBlock(), EndBlock()}));
    TempFile F(Content);
    ArchiveReader R;
    ASSERT_TRUE(R.Open(F.Path()));
    ASSERT_TRUE(R.RecognizeArchive(false)) << What;
    EXPECT_EQ(Prefix.size(), R.SignaturePos) << What;
  }
  // Only part of a signature at the end of the file.
  TempFile Cut(Concat({Bytes(20, 0x90), AllButLast}));
  ArchiveReader R;
  ASSERT_TRUE(R.Open(Cut.Path()));
  // The file is 26 bytes long, so it passes the minimum length and really is searched. The match
  // runs out of data after 6 of 7 bytes and must not count.
  EXPECT_FALSE(R.RecognizeArchive(false));
  EXPECT_EQ(ReaderFault::NO_SIGNATURE, R.LastFault);
  EXPECT_EQ("", Sink.Log());
}

// The second archive is solid and the first is not, so IsSolid tells which main header was read,
// independently of SignaturePos.
TEST_F(ArchiveReaderTest, TheFirstSignatureAfterTheStartWins) {
  Bytes Content(100, 0x90);
  Append(Content, Concat({Signature(), MainBlock(), EndBlock()}));
  Append(Content, Bytes(50, 0x90));
  Append(Content, Concat({Signature(), MainBlock(MAIN_SOLID), EndBlock()}));
  Load(Content);
  ASSERT_TRUE(Reader.RecognizeArchive(false));
  EXPECT_EQ(100u, Reader.SignaturePos);
  EXPECT_FALSE(Reader.IsSolid);
  EXPECT_EQ(int64_t(100 + 7 + 13), Reader.Tell()) << "positioned at the first block";
}

TEST_F(ArchiveReaderTest, ShortFilesAndMissingMainHeadersAreNotArchives) {
  // Three bytes can't hold the 7-byte signature, which gives a fault of its own, distinct from a
  // long enough file without a signature.
  Load({'V', 'o', 'k'});
  EXPECT_FALSE(Reader.RecognizeArchive(false));
  EXPECT_EQ(ReaderFault::SHORT_FILE, Reader.LastFault);

  // Here the signature is found but nothing follows it, so the failure belongs to the main header
  // and not to the search.
  ArchiveReader Bare;
  TempFile F(Signature());
  ASSERT_TRUE(Bare.Open(F.Path()));
  EXPECT_FALSE(Bare.RecognizeArchive(false));
  EXPECT_EQ(ReaderFault::MAIN_UNREADABLE, Bare.LastFault);
  EXPECT_EQ("", Sink.Log());
}

TEST_F(ArchiveReaderTest, DamagedMainHeaderIsReportedAndRefusedUnlessTolerated) {
  // The last argument spoils the stored check value. The same bytes are opened twice, so the
  // different results come from the argument of RecognizeArchive alone.
  const Bytes Content = Concat({Signature(), MainBlock(0, -1, true), EndBlock()});
  Load(Content);
  EXPECT_FALSE(Reader.RecognizeArchive(false));
  EXPECT_EQ(ReaderFault::MAIN_CHECK, Reader.LastFault);
  EXPECT_EQ("! The archive header is corrupt\n", Sink.Log());

  ArchiveReader Tolerant;
  TempFile F(Content);
  ASSERT_TRUE(Tolerant.Open(F.Path()));
  EXPECT_TRUE(Tolerant.RecognizeArchive(true));
}

// 36 is the highest version accepted. A higher one is refused with a warning exit code but no log
// line, so callers have to look at LastFault to learn the reason.
TEST_F(ArchiveReaderTest, EncryptionVersionAbove36IsUnsupported) {
  Load(Concat({Signature(), MainBlock(MAIN_HAS_ENCRYPTION_VERSION, 37), EndBlock()}));
  EXPECT_FALSE(Reader.RecognizeArchive(false));
  EXPECT_EQ(ReaderFault::ENCRYPTION_VERSION, Reader.LastFault);
  EXPECT_EQ(EXIT_WARNING, Exit());
  EXPECT_EQ("", Sink.Log());

  ArchiveReader Supported;
  TempFile F(Concat({Signature(), MainBlock(MAIN_HAS_ENCRYPTION_VERSION, 36), EndBlock()}));
  ASSERT_TRUE(Supported.Open(F.Path()));
  EXPECT_TRUE(Supported.RecognizeArchive(false));
  EXPECT_EQ(36, Supported.MainHeader.EncryptionVersion);
}

TEST_F(ArchiveReaderTest, MainFlagsAreTaken) {
  Load(Concat({Signature(), MainBlock(MAIN_SOLID | MAIN_NEW_NUMBERING | MAIN_VOLUME), EndBlock()}));
  ASSERT_TRUE(Reader.RecognizeArchive(false));
  EXPECT_TRUE(Reader.IsSolid);
  EXPECT_FALSE(Reader.HasComment);
  EXPECT_FALSE(Reader.HeadersEncrypted);
  EXPECT_EQ(MAIN_SOLID | MAIN_NEW_NUMBERING | MAIN_VOLUME, Reader.MainHeader.Flags);
}

// RecognizeArchive reads ahead for a CMT sub-block and gives up at the first file entry. In the
// first archive CMT precedes the file and is noticed; in the second the order is reversed and
// HasComment stays false, although the sub-block is there.
TEST_F(ArchiveReaderTest, CommentIsNoticedOnlyBeforeTheFirstEntry) {
  EntryFields Comment = NamedEntry("CMT");
  Comment.Type = SUB_BLOCK;
  const Bytes Cmt = MakeEntry(Comment);
  const Bytes File1 = StoredFile("a.txt", "abc");

  LoadArchive(Concat({Cmt, File1, EndBlock()}));
  EXPECT_TRUE(Reader.HasComment);
  EXPECT_EQ(int64_t(20), Reader.Tell()) << "the scan puts the position back";
  // Because the scan restored the position, the comment block is delivered again as the first
  // block of the normal walk.
  EXPECT_NE(0u, Reader.ReadBlockHeader());
  EXPECT_EQ(uint32_t(SUB_BLOCK), Reader.CurrentBlockType);

  ArchiveReader Late;
  TempFile F(Concat({Signature(), MainBlock(), File1, Cmt, EndBlock()}));
  ASSERT_TRUE(Late.Open(F.Path()));
  ASSERT_TRUE(Late.RecognizeArchive(false));
  EXPECT_FALSE(Late.HasComment);

  // The old form: a comment block inside the main area.
  BlockFields Old{COMMENT_BLOCK, 0, Bytes(6, 0)};
  PutText(Old.Body, "hello");
  const Bytes OldBlock = MakeBlock(Old);
  BlockFields Main{MAIN_BLOCK, MAIN_OLD_COMMENT, Bytes(6, 0)};
  // The main header claims the comment block as part of itself: its size is 13 plus that block,
  // while its check value covers just the first 13 bytes. Without the larger size the walk would
  // meet the comment as a separate block instead of a.txt.
  Main.HeaderSize = int(13 + OldBlock.size());
  Main.CheckEnd = 13;
  Bytes MainArea = MakeBlock(Main);
  Append(MainArea, OldBlock);
  ArchiveReader OldForm;
  TempFile G(Concat({Signature(), MainArea, File1, EndBlock()}));
  ASSERT_TRUE(OldForm.Open(G.Path()));
  ASSERT_TRUE(OldForm.RecognizeArchive(false));
  EXPECT_TRUE(OldForm.HasComment);
  EXPECT_NE(0u, OldForm.ReadBlockHeader());
  EXPECT_STREQ("a.txt", OldForm.FileHeader.Name);
}

// --- Walking the blocks -----------------------------------------------------------------------

TEST_F(ArchiveReaderTest, NextBlockRuleCoversEveryBlockType) {
  // The flag announces a 4-byte data size, here 5. The five characters are appended after
  // MakeBlock, so they lie outside the header, and the next block is reached by adding both the
  // header size and the data size.
  BlockFields Av{AV_BLOCK, DATA_SIZE_FLAG, {}};
  Put4(Av.Body, 5);
  Bytes AvBlock = MakeBlock(Av);
  PutText(AvBlock, "12345");
  BlockFields Unknown{0x77, 0, Bytes(3, 0xEE)}; // no data size flag: its data size is not added
  BlockFields Comment{COMMENT_BLOCK, 0, Bytes(6, 0)};
  PutText(Comment.Body, "old comment text"); // only 6 bytes are read, HeaderSize skips the rest
  // The check value stops after the 7 fixed bytes and the 6 bytes of fields, leaving the text out.
  // That matches what the reader has consumed when it compares.
  Comment.CheckEnd = 13;
  BlockFields Sign{SIGN_BLOCK, 0, {}};
  const Bytes Blocks =
      Concat({AvBlock, MakeBlock(Unknown), MakeBlock(Comment), StoredFile("f", "data"),
              MakeBlock(Sign), EndBlock(END_DATA_CRC | END_VOLUME_NUMBER)});
  LoadArchive(Blocks);

  const uint8_t Expected[] = {AV_BLOCK, 0x77, COMMENT_BLOCK, FILE_BLOCK, SIGN_BLOCK, END_BLOCK};
  // Starts below any valid position so that the first block passes the comparison too; after that,
  // each BlockStart must be larger than the one before.
  int64_t Previous = -1;
  for (const uint8_t Type : Expected) {
    ASSERT_NE(0u, Reader.ReadBlockHeader()) << int(Type);
    EXPECT_EQ(uint32_t(Type), Reader.CurrentBlockType);
    EXPECT_GT(Reader.BlockStart, Previous);
    EXPECT_EQ(Reader.CurrentHeader.HeaderCheck, Reader.ComputedCheck) << int(Type);
    Previous = Reader.BlockStart;
    Reader.SkipToNextBlock();
  }
  EXPECT_EQ(int64_t(20 + Blocks.size()), Reader.NextBlockStart);
  EXPECT_EQ(END_DATA_CRC | END_VOLUME_NUMBER, Reader.EndBlock.EndFlags);
  EXPECT_EQ(0x12345678u, Reader.EndBlock.ArchiveDataCrc);
  EXPECT_EQ(7u, Reader.EndBlock.VolumeNumber);
  // Ending exactly on the last byte is a normal end: no message and EXIT_OK. A position beyond the
  // file gives PAST_END_OF_FILE, a message and a warning instead.
  EXPECT_EQ(0u, Reader.ReadBlockHeader()) << "exact end of the file";
  EXPECT_EQ(ReaderFault::END_OF_FILE, Reader.LastFault);
  EXPECT_EQ("", Sink.Log());
  EXPECT_EQ(EXIT_OK, Exit());
}

// FileHeader keeps the last file entry read, which is how the test can see that the search for STM
// went through entry b on its way.
TEST_F(ArchiveReaderTest, FindBlockAndFindSubBlockStopAtTheEnd) {
  EntryFields Acl = NamedEntry("ACL");
  Acl.Type = SUB_BLOCK;
  EntryFields Stm = NamedEntry("STM");
  Stm.Type = SUB_BLOCK;
  LoadArchive(Concat({StoredFile("a", "1"), MakeEntry(Acl), StoredFile("b", "2"), MakeEntry(Stm),
                      EndBlock(), StoredFile("after-end", "3")}));
  EXPECT_NE(0u, Reader.FindSubBlock("STM"));
  EXPECT_STREQ("STM", Reader.SubHeader.Name);
  EXPECT_STREQ("b", Reader.FileHeader.Name) << "passed over the second entry";
  // Moves off the STM block just found, so the next search starts at the end block. The file entry
  // placed behind that block must stay out of reach.
  Reader.SkipToNextBlock();
  EXPECT_EQ(0u, Reader.FindBlock(FILE_BLOCK)) << "stops at the end block";
  EXPECT_EQ(uint32_t(END_BLOCK), Reader.CurrentBlockType);

  // Goes back to the first block after the main header. Asking for the end block itself must
  // succeed, so the type has to be compared before the end block is taken as the place to stop.
  ASSERT_TRUE(Reader.Seek(20, SEEK_FROM_BEGIN));
  EXPECT_NE(0u, Reader.FindBlock(END_BLOCK));
  ASSERT_TRUE(Reader.Seek(20, SEEK_FROM_BEGIN));
  EXPECT_EQ(0u, Reader.FindSubBlock("CMT"));
}

// --- Failures ---------------------------------------------------------------------------------

TEST_F(ArchiveReaderTest, HeaderSizesBelowSevenAreInvalid) {
  // 7 is the size of the fixed part that begins a block header, so 0 to 6 can't describe a real
  // one. Accepting 0 would leave the walk on the same block for good.
  for (int Size = 0; Size < 7; Size++) {
    ResetGlobals();
    Sink.Lines.clear();
    // The 30 body bytes are really in the file; just the stored size is wrong. This keeps the case
    // apart from a header cut short by the end of the file.
    BlockFields Bad{FILE_BLOCK, 0, Bytes(30, 0)};
    Bad.HeaderSize = Size;
    TempFile F(Concat({Signature(), MainBlock(), MakeBlock(Bad)}));
    ArchiveReader R;
    ASSERT_TRUE(R.Open(F.Path()));
    // The comment scan already meets the bad header, yet recognition succeeds: damage behind the
    // main header doesn't make the file a non-archive.
    ASSERT_TRUE(R.RecognizeArchive(false));
    EXPECT_EQ(0u, R.ReadBlockHeader()) << Size;
    EXPECT_EQ(ReaderFault::HEADER_SIZE, R.LastFault);
    EXPECT_TRUE(R.BrokenHeader);
    EXPECT_EQ(EXIT_BAD_DATA, Exit());
    // Twice: once in the comment scan and once here.
    EXPECT_EQ("! The file \"???\" header is corrupt\n! The file \"???\" header is corrupt\n",
              Sink.Log());
  }
}

TEST_F(ArchiveReaderTest, SizesThatWouldNotMoveForwardAreInvalid) {
  struct Case {
    uint32_t High;
    uint32_t Low;
  };
  // 2^63, 2^64 - 1, and the largest size that lands exactly at position 2^63.
  const Case Cases[] = {{0x80000000, 0}, {0xFFFFFFFF, 0xFFFFFFFF}, {0x7FFFFFFF, 0xFFFFFFC0}};
  // For the last case, the block starts at 20 and its header is 44 bytes (32 fixed, 8 for the high
  // size halves, 4 for the name), so the data begins at 64, or 0x40. Adding 0x7FFFFFFFFFFFFFC0
  // gives exactly 2^63, one more than a signed 64-bit position can hold. A longer name would shift
  // this limit.
  for (const Case& C : Cases) {
    ResetGlobals();
    EntryFields E = NamedEntry("huge", FILE_LARGE);
    E.PackedHigh = E.UnpackedHigh = C.High;
    E.PackedLow = E.UnpackedLow = C.Low;
    TempFile F(Concat({Signature(), MainBlock(), MakeEntry(E)}));
    ArchiveReader R;
    ASSERT_TRUE(R.Open(F.Path()));
    ASSERT_TRUE(R.RecognizeArchive(false));
    EXPECT_EQ(0u, R.ReadBlockHeader()) << std::hex << C.High << C.Low;
    EXPECT_EQ(ReaderFault::NOT_FORWARD, R.LastFault);
    EXPECT_EQ(EXIT_BAD_DATA, Exit());
  }
}

TEST_F(ArchiveReaderTest, SixtyFourBitSizesAreDecoded) {
  EntryFields E = NamedEntry("big", FILE_LARGE);
  E.PackedHigh = 0x100; // 1 TiB past the header: the data is missing, the header is fine
  E.PackedLow = 2;
  E.UnpackedHigh = 0x200;
  // All ones in the low half is an ordinary value here because the entry has high halves. In an
  // entry without FILE_LARGE the same low half means that the size was not recorded, as a later
  // test shows.
  E.UnpackedLow = 0xFFFFFFFF;
  const EntryHeader& H = ReadEntry(E);
  EXPECT_EQ(0x10000000002ull, H.PackedSize);
  EXPECT_EQ(0x200FFFFFFFFull, H.UnpackedSize);
  // The header takes 43 bytes: 32 fixed, 8 for the high size halves and 3 for the name.
  EXPECT_EQ(Reader.BlockStart + 43 + int64_t(H.PackedSize), Reader.NextBlockStart);

  // The next header lies beyond the end of the file.
  Reader.SkipToNextBlock();
  EXPECT_EQ(0u, Reader.ReadBlockHeader());
  EXPECT_EQ(ReaderFault::PAST_END_OF_FILE, Reader.LastFault);
  EXPECT_EQ("! Unexpected end of archive\n", Sink.Log());
  EXPECT_EQ(EXIT_WARNING, Exit());
}

TEST_F(ArchiveReaderTest, NextBlockFarBeyondTheEndIsAnUnexpectedEnd) {
  // 1 TiB and 4 TiB past the header: every file system here lets the seek go there.
  for (const uint32_t PackedHigh : {0x100u, 0x400u}) {
    ResetGlobals();
    Sink.Lines.clear();
    EntryFields E = NamedEntry("big", FILE_LARGE);
    E.PackedHigh = PackedHigh;
    // The returned reference isn't needed; the call is made for its effect of loading the archive
    // and reading the first header.
    ReadEntry(E);
    Reader.SkipToNextBlock();
    EXPECT_EQ(0u, Reader.ReadBlockHeader()) << PackedHigh;
    EXPECT_EQ(ReaderFault::PAST_END_OF_FILE, Reader.LastFault) << PackedHigh;
    EXPECT_EQ("! Unexpected end of archive\n", Sink.Log()) << PackedHigh;
    EXPECT_EQ(EXIT_WARNING, Exit()) << PackedHigh;
  }
}

TEST_F(ArchiveReaderTest, RefusedSeekEndsTheRun) {
  // Inside the file, and far beyond it where a file system refuses the position (ext4 does
  // beyond 16 TiB): a failed move to the next block is fatal either way.
  for (const uint32_t PackedHigh : {0u, 0x100000u}) {
    EntryFields E = NamedEntry("big", FILE_LARGE);
    E.PackedHigh = PackedHigh;
    ReadEntry(E);
    // Created after ReadEntry so that the seeks made while opening and recognising aren't counted;
    // call number 1 is then the first seek of SkipToNextBlock. It goes out of scope at the end of
    // each round, before the next archive is loaded.
    FaultyFileSystem Faults;
    Faults.FailCall(FileCall::SEEK, 1);
    // The statement runs in a child process, so the exit and the used-up fault leave this process
    // and its Reader as they were.
    EXPECT_EXIT(Reader.SkipToNextBlock(), ::testing::ExitedWithCode(EXIT_FATAL), "") << PackedHigh;
  }
}

TEST_F(ArchiveReaderTest, UnrecordedUnpackedSize) {
  EntryFields E = NamedEntry("stream");
  E.UnpackedLow = 0xFFFFFFFF;
  EXPECT_EQ(0x7FFFFFFF00000000ull, ReadEntry(E).UnpackedSize);
}

TEST_F(ArchiveReaderTest, FileHeaderCheckFailureStillReturnsTheHeader) {
  EntryFields E = NamedEntry("d\x82j\x85.txt"); // OEM 437: "déjà.txt"
  E.BreakCheck = true;
  // The intact entry in front stops the comment scan before it reaches the damaged one. The
  // message therefore appears once, and BrokenHeader can be seen false before it turns true.
  LoadArchive(Concat({StoredFile("first", ""), MakeEntry(E), EndBlock()}));
  EXPECT_NE(0u, Reader.ReadBlockHeader());
  EXPECT_FALSE(Reader.BrokenHeader);
  Reader.SkipToNextBlock();
  EXPECT_NE(0u, Reader.ReadBlockHeader());
  EXPECT_EQ(ReaderFault::ENTRY_CHECK, Reader.LastFault);
  EXPECT_TRUE(Reader.BrokenHeader);
  EXPECT_EQ(EXIT_WARNING, Exit());
  // The message shows the name converted to the ANSI code page, while the header field stays in
  // OEM form, so the two texts differ for the accented letters.
  EXPECT_EQ(std::string("! The file \"") + OemToAnsiStatic("d\x82j\x85.txt") +
                "\" header is corrupt\n",
            Sink.Log());
  EXPECT_STREQ("d\x82j\x85.txt", Reader.FileHeader.Name) << "the header keeps the OEM name";

  // BrokenHeader stays set for the life of the reader.
  Reader.SkipToNextBlock();
  EXPECT_NE(0u, Reader.ReadBlockHeader());
  EXPECT_TRUE(Reader.BrokenHeader);
}

TEST_F(ArchiveReaderTest, SubBlockCheckFailureMarksItsName) {
  EntryFields E = NamedEntry("CMT");
  E.Type = SUB_BLOCK;
  E.BreakCheck = true;
  Load(Concat({Signature(), MainBlock(), MakeEntry(E), EndBlock()}));
  ASSERT_TRUE(Reader.RecognizeArchive(false));
  EXPECT_FALSE(Reader.HasComment) << "a damaged name is not CMT";
  EXPECT_STREQ("CMT- ???", Reader.SubHeader.Name);
  // One message is enough here: the scan inside RecognizeArchive has read the block, and the test
  // doesn't read it again.
  EXPECT_EQ("! The file \"CMT- ???\" header is corrupt\n", Sink.Log());
}

TEST_F(ArchiveReaderTest, PartialCheckCoversTheHeaderUpToItsLastField) {
  EntryFields E = NamedEntry("name", FILE_PARTIAL_CHECK);
  E.Tail = {1, 2, 3, 4};
  // The check value covers 36 bytes and the four tail bytes lie behind them. With the flag set,
  // the comparison ends at the name and passes; a check over the full 40 bytes would fail.
  E.CheckEnd = 7 + 25 + 4; // fixed part and name
  const EntryHeader& H = ReadEntry(E);
  EXPECT_EQ(ReaderFault::NONE, Reader.LastFault);
  EXPECT_NE(H.HeaderCheck, Reader.ComputedCheck) << "ComputedCheck covers every byte read";

  ResetGlobals();
  ArchiveReader Full;
  // MakeEntry builds the entry anew with the flag cleared but the check still taken over 36 bytes,
  // so a reader that compares the whole header finds a mismatch.
  E.Flags = 0;
  TempFile F(Concat({Signature(), MainBlock(), MakeEntry(E)}));
  ASSERT_TRUE(Full.Open(F.Path()));
  ASSERT_TRUE(Full.RecognizeArchive(false));
  EXPECT_NE(0u, Full.ReadBlockHeader());
  EXPECT_EQ(ReaderFault::ENTRY_CHECK, Full.LastFault) << "without the flag the tail counts";
}

TEST_F(ArchiveReaderTest, NamesLargerThanTheHeaderReadAsZeros) {
  struct Case {
    int NameLength;
    uint16_t Flags;
  };
  // The stated length runs past the 35 bytes of the header. What is missing reads as zeros, so the
  // name ends after its three real letters, and in the salt case the salt lies beyond the header
  // as well.
  for (const Case C : {Case{200, 0}, Case{65535, FILE_WIDE_NAME}, Case{4096, FILE_SALT}}) {
    ResetGlobals();
    EntryFields E = NamedEntry("abc");
    E.Flags = C.Flags;
    E.NameLength = C.NameLength;
    TempFile F(Concat({Signature(), MainBlock(), MakeEntry(E), EndBlock()}));
    ArchiveReader R;
    ASSERT_TRUE(R.Open(F.Path()));
    ASSERT_TRUE(R.RecognizeArchive(false));
    EXPECT_EQ(35u, R.ReadBlockHeader());
    EXPECT_STREQ("abc", R.FileHeader.Name);
    // The next position follows from the header size and not from the claimed name length;
    // otherwise a length of 65535 would carry the walk far past the end block.
    EXPECT_EQ(R.BlockStart + 35, R.NextBlockStart);
    R.SkipToNextBlock();
    EXPECT_NE(0u, R.ReadBlockHeader());
    EXPECT_EQ(uint32_t(END_BLOCK), R.CurrentBlockType);
  }
}

TEST_F(ArchiveReaderTest, LongNameFieldsAreCut) {
  // Two limits apply. The reader takes 4095 bytes of the name field and looks for the salt right
  // behind them, not after all 5000; of those bytes, Name keeps 1023 characters. The digits
  // planted at index 4095 show where the salt was read.
  EntryFields E = NamedEntry(std::string(5000, 'n'), FILE_SALT);
  for (int I = 0; I < 8; I++)
    E.NameField[4095 + I] = uint8_t('1' + I); // where the salt is read from
  const EntryHeader& H = ReadEntry(E);
  EXPECT_EQ(std::string(1023, 'n'), std::string(H.Name));
  EXPECT_EQ(0, std::memcmp("12345678", H.Salt, 8));
}

TEST_F(ArchiveReaderTest, PositionsAlwaysMoveForwardOverDamagedBlocks) {
  // A fixed seed gives the same sequence on every run, so a failing round can be reproduced.
  std::mt19937 Random(12345);
  for (int Round = 0; Round < 200; Round++) {
    Bytes Blocks;
    for (int B = 0; B < 4; B++) {
      EntryFields E = NamedEntry("x");
      E.Flags = uint16_t(Random());
      E.PackedLow = Random() % 64;
      // Sizes from 0 to 79 include values below the minimum of 7 as well as sizes that don't match
      // the real bytes, so both rejected headers and misplaced next positions occur.
      E.HeaderSize = int(Random() % 80);
      E.Type = uint8_t(0x70 + Random() % 12);
      Append(Blocks, MakeEntry(E));
    }
    // The bytes are overwritten after the check values were computed, so a changed header usually
    // no longer matches its own check.
    for (int I = 0; I < 8; I++)
      Blocks[Random() % Blocks.size()] = uint8_t(Random());
    ResetGlobals();
    TempFile F(Concat({Signature(), MainBlock(), Blocks}));
    ArchiveReader R;
    R.ReportErrors = false;
    ASSERT_TRUE(R.Open(F.Path()));
    if (!R.RecognizeArchive(false)) continue;
    int64_t Previous = -1;
    // Four blocks were written, but wrong sizes can make the reader find headers inside other
    // blocks, so the walk may take more steps than that. The limit keeps a round finite.
    for (int Step = 0; Step < 64 && R.IsOpen(); Step++) {
      if (R.ReadBlockHeader() == 0) break;
      // The rule that guarantees an end to the walk: the next header starts strictly behind the
      // current one, however damaged the sizes are.
      ASSERT_GT(R.NextBlockStart, R.BlockStart);
      ASSERT_GT(R.BlockStart, Previous);
      Previous = R.BlockStart;
      R.SkipToNextBlock();
    }
  }
}

// --- Names ------------------------------------------------------------------------------------

TEST_F(ArchiveReaderTest, NameForms) {
  struct Case {
    const char* What;
    Bytes Field;
    uint16_t Flags;
    std::string Name;
    std::u16string Wide;
  };
  // A zero byte separates the narrow name from the encoded wide form. Without one, a field with
  // FILE_WIDE_NAME is taken as UTF-8 throughout, as in the two UTF-8 cases.
  Bytes Encoded = NameBytes("A");
  Append(Encoded, {0, 0x04, 0x40, 0x10});
  Bytes EmptyWide = NameBytes("plain");
  EmptyWide.push_back(0);
  const Case Cases[] = {
      {"OEM", NameBytes("dir/sub\\f\x82.txt"), 0, "dir\\sub\\f\x82.txt", u""},
      {"UTF-8", NameBytes("caf\xC3\xA9"), FILE_WIDE_NAME, "caf\x82", u"caf\u00E9"},
      {"UTF-8 with slashes", NameBytes("a/b"), FILE_WIDE_NAME, "a\\b", u"a\\b"},
      {"encoded wide", Encoded, FILE_WIDE_NAME, "A", u"\u0410"},
      {"empty wide form", EmptyWide, FILE_WIDE_NAME, "plain", u""},
  };
  for (const Case& C : Cases) {
    ResetGlobals();
    EntryFields E = NamedEntry("");
    E.NameField = C.Field;
    E.Flags = C.Flags;
    TempFile F(Concat({Signature(), MainBlock(), MakeEntry(E)}));
    ArchiveReader R;
    ASSERT_TRUE(R.Open(F.Path()));
    ASSERT_TRUE(R.RecognizeArchive(false));
    ASSERT_NE(0u, R.ReadBlockHeader()) << C.What;
    EXPECT_EQ(C.Name, std::string(R.FileHeader.Name)) << C.What;
    EXPECT_EQ(C.Wide, std::u16string(R.FileHeader.WideName.Data())) << C.What;
    // The flag describes the result and not the stored bits: the entry with nothing behind its
    // zero byte has FILE_WIDE_NAME in the file but reads back without it. Code may therefore rely
    // on the flag to mean that WideName has content.
    EXPECT_EQ(!C.Wide.empty(), (R.FileHeader.Flags & FILE_WIDE_NAME) != 0) << C.What;
  }
}

// File names get their slashes turned into backslashes; a sub-block name is an identifier compared
// as text and is left alone.
TEST_F(ArchiveReaderTest, SubBlockNamesKeepTheirSlashes) {
  EntryFields E = NamedEntry("a/b");
  E.Type = SUB_BLOCK;
  EXPECT_STREQ("a/b", ReadEntry(E).Name);
}

// --- Sub-block data, salt, times, hosts -------------------------------------------------------

TEST_F(ArchiveReaderTest, SubBlockDataLiesBetweenNameAndSalt) {
  struct Case {
    uint16_t Flags;
    size_t Expected;
  };
  // The data is what remains of the tail after 8 bytes for the salt: 15 without a salt, 15 - 8 = 7
  // with one. With FILE_LARGE the tail has 7 bytes, so a salt would leave -1, and the size must
  // stop at 0 instead of wrapping round to a huge count.
  for (const Case C :
       {Case{0, 15}, Case{FILE_SALT, 7}, Case{FILE_LARGE, 7}, Case{FILE_SALT | FILE_LARGE, 0}}) {
    ResetGlobals();
    EntryFields E = NamedEntry("ACL", C.Flags);
    E.Type = SUB_BLOCK;
    // Entries with FILE_LARGE spend 8 bytes on the high size halves, so their tail is 8 shorter
    // and the block stays at 50 bytes. The rising values reveal the exact offset from which data
    // and salt were read.
    for (int I = 0; I < (C.Flags & FILE_LARGE ? 7 : 15); I++)
      E.Tail.push_back(uint8_t(0x40 + I));
    const Bytes Block = MakeEntry(E);
    ASSERT_EQ(50u, Block.size());
    TempFile F(Concat({Signature(), MainBlock(), Block}));
    ArchiveReader R;
    ASSERT_TRUE(R.Open(F.Path()));
    ASSERT_TRUE(R.RecognizeArchive(false));
    ASSERT_NE(0u, R.ReadBlockHeader());
    const EntryHeader& H = R.SubHeader;
    ASSERT_EQ(C.Expected, H.SubBlockData.Size()) << C.Flags;
    for (size_t I = 0; I < C.Expected; I++)
      EXPECT_EQ(0x40 + I, H.SubBlockData[I]);
    if (C.Flags & FILE_SALT)
      EXPECT_EQ(uint8_t(0x40 + C.Expected), H.Salt[0]) << "the salt follows the data";
  }
}

TEST_F(ArchiveReaderTest, ExtendedTimes) {
  TimeValue Dos;
  Dos.FromDosTime(DOS_TIME);
  struct Case {
    const char* What;
    Bytes Tail;
    int ModSecond;
    int32_t ModFraction;
    bool Others;
  };
  Bytes AllFour;
  // Four bits describe each time, the top group being the modification time: 8 means present, 4
  // adds one second, and the low two bits count fraction bytes. 0x8888 marks all four as present,
  // yet three DOS times follow, because the modification time already stands in the fixed header.
  Put2(AllFour, 0x8888);
  for (int I = 0; I < 3; I++)
    Put4(AllFour, DOS_TIME);
  const Case Cases[] = {
      {"E=0x8000, no bytes", {0x00, 0x80}, Dos.Second, 0, false},
      {"E=0xC000: one second more", {0x00, 0xC0}, Dos.Second + 1, 0, false},
      {"one fraction byte", {0x00, 0x90, 0x12}, Dos.Second, 0x120000, false},
      {"three fraction bytes", {0x00, 0xB0, 0x01, 0x02, 0x03}, Dos.Second, 0x030201, false},
      {"all four slots", AllFour, Dos.Second, 0, true},
  };
  // Fraction bytes fill a 24-bit value from the top. A single 0x12 becomes 0x120000, and the bytes
  // 01 02 03 become 0x030201, the last one read being the most significant. The two flag bytes are
  // stored low byte first, so 0x00, 0x90 reads as 0x9000.
  for (const Case& C : Cases) {
    ResetGlobals();
    EntryFields E = NamedEntry("t", FILE_EXT_TIME);
    E.Tail = C.Tail;
    TempFile F(Concat({Signature(), MainBlock(), MakeEntry(E)}));
    ArchiveReader R;
    ASSERT_TRUE(R.Open(F.Path()));
    ASSERT_TRUE(R.RecognizeArchive(false));
    ASSERT_NE(0u, R.ReadBlockHeader());
    EXPECT_EQ(ReaderFault::NONE, R.LastFault) << C.What;
    const EntryHeader& H = R.FileHeader;
    EXPECT_EQ(Dos.Year, H.ModTime.Year) << C.What;
    EXPECT_EQ(Dos.Minute, H.ModTime.Minute) << C.What;
    EXPECT_EQ(C.ModSecond, H.ModTime.Second) << C.What;
    EXPECT_EQ(C.ModFraction, H.ModTime.Fraction) << C.What;
    EXPECT_EQ(C.Others, H.CreateTime.HasValue()) << C.What;
    EXPECT_EQ(C.Others, H.AccessTime.HasValue()) << C.What;
    EXPECT_EQ(C.Others, H.ArchivalTime.HasValue()) << C.What;
  }
}

TEST_F(ArchiveReaderTest, CreationTimeWithFractionAndOddSecond) {
  EntryFields E = NamedEntry("t", FILE_EXT_TIME);
  Put2(E.Tail, 0x0D00); // creation: present, odd second, one fraction byte
  Put4(E.Tail, DOS_TIME);
  Put1(E.Tail, 0x7F);
  // The fraction byte follows the DOS time, and 0x7F lands in the top byte of the fraction. The
  // group for the modification time is zero, so ModTime comes from the header alone and stays at
  // 42 seconds while the creation time reads 43.
  const EntryHeader& H = ReadEntry(E);
  TimeValue Dos;
  Dos.FromDosTime(DOS_TIME);
  EXPECT_EQ(Dos.Second + 1, H.CreateTime.Second);
  EXPECT_EQ(0x7F0000, H.CreateTime.Fraction);
  EXPECT_EQ(Dos.Second, H.ModTime.Second);
  EXPECT_FALSE(H.AccessTime.HasValue());
}

TEST_F(ArchiveReaderTest, HostSystemsAndAttributes) {
  struct Case {
    uint8_t Host;
    uint32_t Attributes;
    uint16_t Flags;
    uint8_t Version;
    uint32_t AfterRead;
    uint32_t AfterFix;
    bool Folder;
    bool Label;
  };
  // Attributes of hosts unknown to the reader are replaced while reading, by 0x10 for folders and
  // 0x20 for the rest; those of Unix survive until FixAttributes. A label needs bit 0x08 and a DOS
  // or Windows host: 0x1FF contains the bit, but on Unix it isn't a label. The flag 0x0040 by
  // itself doesn't make a folder.
  const Case Cases[] = {
      {HOST_WIN32, 0x1FF, FILE_FOLDER, 29, 0x1FF, 0x1FF, true, true},
      {HOST_MSDOS, 0x08, 0, 29, 0x08, 0x08, false, true},
      {HOST_UNIX, 0x1FF, FILE_FOLDER, 29, 0x1FF, 0x10, true, false},
      {HOST_UNIX, 0x1FF, 0, 29, 0x1FF, 0x20, false, false},
      {5, 0x41ED, 0x0040, 29, 0x41ED, 0x20, false, false},
      {HOST_FIRST_FOREIGN, 0x1FF, FILE_FOLDER, 29, 0x10, 0x10, true, false},
      {7, 0x1FF, 0, 29, 0x20, 0x20, false, false},
      {HOST_MSDOS, 0x10, 0, 15, 0x10, 0x10, true, false}, // old versions mark folders by 0x10
      {HOST_MSDOS, 0x10, 0, 20, 0x10, 0x10, false, false},
  };
  for (const Case& C : Cases) {
    ResetGlobals();
    EntryFields E = NamedEntry("h", C.Flags);
    E.Host = C.Host;
    E.Attributes = C.Attributes;
    E.Version = C.Version;
    TempFile F(Concat({Signature(), MainBlock(), MakeEntry(E)}));
    ArchiveReader R;
    ASSERT_TRUE(R.Open(F.Path()));
    ASSERT_TRUE(R.RecognizeArchive(false));
    ASSERT_NE(0u, R.ReadBlockHeader());
    const std::string What =
        "host " + std::to_string(C.Host) + " attr " + std::to_string(C.Attributes);
    EXPECT_EQ(C.AfterRead, R.FileHeader.Attributes) << What;
    EXPECT_EQ(C.Folder, R.IsFolderEntry()) << What;
    EXPECT_EQ(C.Label, R.IsLabelEntry()) << What;
    // Changes FileHeader in place, so the values after reading and the folder and label answers
    // have to be checked before this call.
    R.FixAttributes();
    EXPECT_EQ(C.AfterFix, R.FileHeader.Attributes) << What;
  }
}

// --- Opening ----------------------------------------------------------------------------------

TEST_F(ArchiveReaderTest, OpenCheckedReportsMissingFilesAndNonArchives) {
  TempFile NotArchive(Bytes(100, 'x'), "plain.bin");
  EXPECT_FALSE(Reader.OpenChecked(NotArchive.Path(), nullptr));
  EXPECT_FALSE(Reader.IsOpen());
  EXPECT_EQ("! The archive is either in unknown format or damaged\n", Sink.Log());

  // The log accumulates, so the first message has to go before the second can be compared as the
  // whole text.
  Sink.Lines.clear();
  const std::string Missing = std::string(NotArchive.Path()) + ".missing";
  EXPECT_FALSE(Reader.OpenChecked(Missing.c_str(), nullptr));
  EXPECT_EQ("! Cannot open " + Missing + "\n", Sink.Log());

  TempFile Good(Concat({Signature(), MainBlock(), EndBlock()}));
  // Succeeds on the same Reader that has just failed twice: a failed open leaves it usable for the
  // next file.
  EXPECT_TRUE(Reader.OpenChecked(Good.Path(), nullptr));
}

TEST_F(ArchiveReaderTest, CheckArchiveEndsTheRunForNonArchives) {
  TempFile NotArchive(Bytes(100, 'x'));
  ASSERT_TRUE(Reader.Open(NotArchive.Path()));
  // CheckArchive doesn't return for a non-archive, so it runs in a child process; OpenChecked is
  // the variant that reports and gives back false.
  EXPECT_EXIT(Reader.CheckArchive(false), ::testing::ExitedWithCode(EXIT_FATAL), "");
}

// --- Encrypted headers ------------------------------------------------------------------------

namespace {

// A stand-in for the real cipher: a key stream from the password and salt that continues
// across calls, applied by XOR. Enough to check what the reader reads, decrypts and skips.
class FakeCipher : public HeaderDecryptor {
public:
  // The key starts as the first salt byte and takes in each password character as Key * 31 +
  // character, modulo 256. For salt byte 9 and "pw" that gives 135 and then 208. Resetting Counter
  // starts a new key stream, so a header decrypts the same way no matter what was read before it.
  void PrepareKey(const char* Password, const uint8_t* Salt, bool PreserveInput) override {
    Key = uint8_t(Salt[0]);
    for (const char* P = Password; *P != 0; P++)
      Key = uint8_t(Key * 31 + uint8_t(*P));
    Counter = 0;
    Prepared++;
    LastPreserve = PreserveInput;
  }
  // Whole 16-byte blocks are processed and the rest is left untouched: for 40 bytes, 32 change and
  // 32 is returned. Counter runs on between calls, so a header read in pieces decrypts like one
  // read at once. XOR undoes itself, which lets the same method encrypt.
  size_t DecryptBlocks(uint8_t* Data, size_t Length) override {
    const size_t Whole = Length / 16 * 16;
    for (size_t I = 0; I < Whole; I++)
      Data[I] ^= uint8_t(Key + Counter++);
    return Whole;
  }
  uint8_t Key = 0;
  uint32_t Counter = 0;
  int Prepared = 0;
  bool LastPreserve = false;
};

// Salt, then the header padded to 16 bytes and encrypted like FakeCipher does.
Bytes Sealed(const Bytes& Header, const std::string& Password, uint8_t SaltByte) {
  // A separate instance, so building test data doesn't disturb the key, counter or flags of the
  // cipher the reader uses.
  FakeCipher C;
  Bytes Salt(8, SaltByte);
  C.PrepareKey(Password.c_str(), Salt.data(), false);
  Bytes Body = Header;
  // Rounds up to whole blocks: a 37-byte header becomes 48 bytes and a 7-byte end block becomes
  // 16. Without it, DecryptBlocks would leave the last part of the header in the clear.
  Body.resize((Body.size() + 15) / 16 * 16, 0xCC);
  (void)C.DecryptBlocks(Body.data(), Body.size());
  return Concat({Salt, Body});
}

// The decryptor is a process-wide hook pointing at a member of this fixture. TearDown has to put
// the previous one back, or the hook would point at a destroyed object once the test is over.
class EncryptedHeadersTest : public ArchiveReaderTest {
protected:
  void SetUp() override {
    ArchiveReaderTest::SetUp();
    Previous = InstallHeaderDecryptor(&Cipher);
  }
  void TearDown() override { InstallHeaderDecryptor(Previous); }

  Bytes EncryptedArchive(const std::string& Password) {
    // The main header stays in the clear because it carries the flag that announces encryption.
    // The three blocks have different salts, so a reader that kept the key of the first block
    // would fail on the second.
    return Concat({Signature(), MainBlock(MAIN_HEADERS_ENCRYPTED | MAIN_HAS_ENCRYPTION_VERSION, 36),
                   Sealed(StoredFile("a.txt", ""), Password, 1),
                   Sealed(StoredFile("b.txt", ""), Password, 2), Sealed(EndBlock(), Password, 3)});
  }

  FakeCipher Cipher;
  HeaderDecryptor* Previous = nullptr;
};

} // namespace

TEST_F(EncryptedHeadersTest, ReadsEveryBlockAfterTheMainHeaderDecrypted) {
  Reader.Options.Password.Assign("secret");
  Load(EncryptedArchive("secret"));
  ASSERT_TRUE(Reader.RecognizeArchive(false));
  EXPECT_TRUE(Reader.HeadersEncrypted);
  const char* Names[] = {"a.txt", "b.txt"};
  for (const char* Name : Names) {
    // The returned size is that of the header itself, 32 bytes plus a 5-letter name; salt and
    // padding count in the distance to the next block but not here.
    ASSERT_EQ(37u, Reader.ReadBlockHeader());
    EXPECT_STREQ(Name, Reader.FileHeader.Name);
    EXPECT_EQ(Reader.BlockStart + 8 + 48, Reader.NextBlockStart) << "salt, header and padding";
    Reader.SkipToNextBlock();
  }
  EXPECT_NE(0u, Reader.ReadBlockHeader());
  EXPECT_EQ(uint32_t(END_BLOCK), Reader.CurrentBlockType);
  EXPECT_TRUE(Cipher.LastPreserve) << "encryption version 36";
  EXPECT_EQ("", Sink.Log());
}

TEST_F(EncryptedHeadersTest, AsksForThePasswordOnce) {
  static int Asked;
  // A static can be used in the lambda without a capture, but it keeps its value when the test is
  // repeated in one process, hence the explicit reset.
  Asked = 0;
  Reader.Options.AskHeaderPassword = [](const char*, PasswordBuffer& Password) {
    Asked++;
    Password.Assign("secret");
    return true;
  };
  Load(EncryptedArchive("secret"));
  ASSERT_TRUE(Reader.RecognizeArchive(false));
  EXPECT_NE(0u, Reader.ReadBlockHeader());
  EXPECT_STREQ("a.txt", Reader.FileHeader.Name);
  // Both the comment scan and the ReadBlockHeader call above need the password. The first answer
  // is stored in Options.Password, and the second use finds it there.
  EXPECT_EQ(1, Asked);
  EXPECT_STREQ("secret", Reader.Options.Password);
}

TEST_F(EncryptedHeadersTest, WrongPasswordClosesTheArchive) {
  Reader.Options.Password.Assign("wrong");
  Load(EncryptedArchive("secret"));
  // The main header is in the clear; the comment scan meets the first encrypted one.
  EXPECT_FALSE(Reader.RecognizeArchive(false)) << "the file is closed, not an archive to read";
  EXPECT_FALSE(Reader.IsOpen());
  EXPECT_TRUE(Reader.BrokenHeader);
  EXPECT_EQ(ReaderFault::ENCRYPTED_CHECK, Reader.LastFault);
  EXPECT_EQ(EXIT_BAD_DATA, Exit());
  EXPECT_NE(std::string::npos, Sink.Log().find("CRC failed in the encrypted file " +
                                               std::string(File->Path()) + " (wrong password ?)"));
}

TEST_F(EncryptedHeadersTest, ImpossibleSizeUnderTheKeyIsAWrongPassword) {
  // What a wrong password may decrypt to: a header size below 7, and a check that does not
  // match. The file is closed with the wrong-password message, not read on as corrupt.
  Reader.Options.Password.Assign("wrong");
  Load(Concat({Signature(), MainBlock(MAIN_HEADERS_ENCRYPTED | MAIN_HAS_ENCRYPTION_VERSION, 36),
               Sealed({0x12, 0x34, FILE_BLOCK, 0x00, 0x00, 0x03, 0x00}, "wrong", 1)}));
  EXPECT_FALSE(Reader.RecognizeArchive(false));
  EXPECT_FALSE(Reader.IsOpen());
  EXPECT_EQ(ReaderFault::ENCRYPTED_CHECK, Reader.LastFault);
  EXPECT_EQ(EXIT_BAD_DATA, Exit());
  EXPECT_NE(std::string::npos, Sink.Log().find("(wrong password ?)")) << Sink.Log();
  EXPECT_EQ(std::string::npos, Sink.Log().find("header is corrupt")) << Sink.Log();
}

TEST_F(EncryptedHeadersTest, WrongPasswordIsNoUnknownFormat) {
  Reader.Options.Password.Assign("wrong");
  TempFile Archive(EncryptedArchive("secret"));
  EXPECT_FALSE(Reader.OpenChecked(Archive.Path(), nullptr));
  // The false result must keep the cause found while reading: bad data, and no second message
  // calling the file an unknown format.
  EXPECT_EQ(EXIT_BAD_DATA, Exit());
  EXPECT_EQ(std::string::npos, Sink.Log().find("unknown format")) << Sink.Log();

  ASSERT_TRUE(Reader.Open(Archive.Path()));
  // Leaves with EXIT_BAD_DATA, where a file that is no archive gives EXIT_FATAL, so callers of the
  // program can tell the two apart.
  EXPECT_EXIT(Reader.CheckArchive(true), ::testing::ExitedWithCode(EXIT_BAD_DATA), "");
}

TEST_F(EncryptedHeadersTest, EndBlockWithZeroTailIsAcceptedDespiteItsCheck) {
  for (const bool ZeroTail : {true, false}) {
    ResetGlobals();
    // Cipher text whose last 9 bytes are zero: an end block with END_ZERO_TAIL and a check
    // value that does not match.
    Bytes End = {0x00, 0x00, END_BLOCK, END_ZERO_TAIL, 0x00, 0x07, 0x00};
    FakeCipher C;
    Bytes Salt(8, 9);
    C.PrepareKey("pw", Salt.data(), false);
    Bytes Block(16, 0);
    for (size_t I = 0; I < 16; I++)
      Block[I] = I < 7 ? uint8_t(End[I] ^ uint8_t(C.Key + I)) : 0;
    // A single nonzero byte in the tail removes the exception, and the mismatching check then
    // counts as a wrong password.
    if (!ZeroTail) Block[15] = 1;
    TempFile F(Concat({Signature(), MainBlock(MAIN_HEADERS_ENCRYPTED), Salt, Block}));
    ArchiveReader R;
    R.Options.Password.Assign("pw");
    ASSERT_TRUE(R.Open(F.Path()));
    // The comment scan reads the end block first; when it fails its check, the file is closed.
    EXPECT_EQ(ZeroTail, R.RecognizeArchive(false));
    EXPECT_EQ(ZeroTail, R.IsOpen());
    if (ZeroTail) {
      EXPECT_EQ(7u, R.ReadBlockHeader());
      EXPECT_EQ(uint32_t(END_BLOCK), R.CurrentBlockType);
      // Signature and main header end at 20; adding 8 for the salt and 16 for the encrypted block
      // gives 44.
      EXPECT_EQ(int64_t(44), R.NextBlockStart);
    }
  }
}

TEST_F(EncryptedHeadersTest, NoPasswordEndsTheRunAsCancelled) {
  Load(EncryptedArchive("secret"));
  // Neither a password nor a callback to ask for one is set, so the comment scan inside
  // RecognizeArchive ends the process at the first encrypted header.
  EXPECT_EXIT((void)Reader.RecognizeArchive(false), ::testing::ExitedWithCode(EXIT_CANCELLED), "");
}
