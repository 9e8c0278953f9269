// Round trips: the archive writer writes, the archive reader reads back every field.

#include "archive/archive_reader.h"
#include "archive/entry_name.h"
#include "archive/header_crypto.h"
#include "base/crc32.h"
#include "base/globals.h"
#include "base/report_sink.h"
#include "fs/charset.h"
#include "pack/archive_writer.h"
#include "pack/name_encoding.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>

namespace {

using Bytes = std::vector<uint8_t>;

// A DOS time packs the years since 1980, month, day, hour, minute and half the seconds, so this is
// 15 June 2024, 13:37:42. The low five bits hold 21, which means second 42; an odd second cannot
// be expressed this way.
constexpr uint32_t DOS_TIME =
    (44u << 25) | (6u << 21) | (15u << 16) | (13u << 11) | (37u << 5) | 21u;
// 2 January 2010, 03:04:10. It differs from DOS_TIME in every part, so a time read back from the
// wrong field shows up.
constexpr uint32_t OTHER_DOS_TIME =
    (30u << 25) | (1u << 21) | (2u << 16) | (3u << 11) | (4u << 5) | 5u;

// Records the log and shows the messages the reader would show, by number.
class QuietSink : public ReportSink {
public:
  // Installing returns the sink that was active, and the destructor puts that one back, so nested
  // sinks have to be destroyed in the reverse order of their construction.
  QuietSink() { Previous = InstallReportSink(this); }
  ~QuietSink() override { InstallReportSink(Previous); }
  void LoadString(MessageId Id, char* Buffer, size_t Capacity) override {
    // The doubled percent sign comes out as a plain %s: message 5 becomes "message 5 %s", which
    // still has a place for one string.
    std::snprintf(Buffer, Capacity, "message %u %%s", unsigned(Id));
  }
  void AppendToLog(const char* Text, bool) override { Log += std::string(Text) + "\n"; }
  std::string Log;

private:
  ReportSink* Previous;
};

// The XOR key stream of a password and a salt, continuing across calls: both sides of the
// cipher seams, so that what the writer encrypts the reader can decrypt.
class FakeCipher : public PackCipher, public HeaderDecryptor {
public:
  void MakeSalt(uint8_t* Salt) override {
    // The first salt is 1 to 8, the next 2 to 9. PrepareKey looks only at the first byte, so
    // moving NextSalt on by one is enough to change the key.
    for (int I = 0; I < 8; I++)
      Salt[I] = uint8_t(NextSalt + I);
    NextSalt++;
  }
  void Begin(const uint8_t* Salt, bool PreserveInput) override {
    PrepareKey("secret", Salt, PreserveInput);
  }
  void EncryptBlocks(uint8_t* Data, size_t Length) override {
    // XOR undoes itself, so encrypting is the same operation as decrypting. DecryptBlocks would
    // leave a tail shorter than 16 bytes in the clear, so a length that was not padded fails here.
    ASSERT_EQ(0u, Length % 16);
    (void)DecryptBlocks(Data, Length);
  }
  void PrepareKey(const char* Password, const uint8_t* Salt, bool PreserveInput) override {
    Key = Salt[0];
    for (const char* P = Password; *P != 0; P++)
      Key = uint8_t(Key * 31 + uint8_t(*P));
    // Writing through Begin and reading through PrepareKey both restart the stream here. From then
    // on the position advances with each byte processed, so both sides must handle the same bytes
    // in the same order.
    Counter = 0;
    Preserve = PreserveInput;
  }
  size_t DecryptBlocks(uint8_t* Data, size_t Length) override {
    // Only whole blocks are processed: of 21 bytes the first 16 change and 16 is returned, while
    // the last 5 stay as they were.
    const size_t Whole = Length / 16 * 16;
    for (size_t I = 0; I < Whole; I++)
      Data[I] ^= uint8_t(Key + Counter++);
    return Whole;
  }
  uint8_t NextSalt = 1;
  uint8_t Key = 0;
  uint32_t Counter = 0;
  bool Preserve = false;
};

class ArchiveWriterTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetGlobals();
    // The counter gives a test that is repeated in one process a new folder each time; the test
    // name keeps apart tests run in separate processes.
    static int Counter = 0;
    Folder =
        std::filesystem::temp_directory_path() /
        ("vok-writer-test-" +
         std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
         std::to_string(Counter++));
    std::filesystem::create_directories(Folder);
  }
  void TearDown() override {
    // Reader is destroyed only after TearDown, so its file can still be open here. The error code
    // keeps remove_all from throwing if the system refuses to delete it.
    std::error_code Ignored;
    std::filesystem::remove_all(Folder, Ignored);
  }

  // Writes what the sink holds to a file and opens it as an archive.
  ArchiveReader& Reopen(const char* Password = nullptr) {
    // Windows keeps an open file from being replaced: close the reader before.
    Reader.reset();
    const std::string Path = (Folder / "out.vok").string();
    {
      // The enclosing block closes the stream, and so flushes it, before the reader opens the same
      // path.
      std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
      Out.write(reinterpret_cast<const char*>(Sink.Bytes.data()),
                std::streamsize(Sink.Bytes.size()));
    }
    Reader = std::make_unique<ArchiveReader>();
    // The password has to be in place before RecognizeArchive, which can already read encrypted
    // headers while it looks for a comment.
    if (Password != nullptr) Reader->Options.Password.Assign(Password);
    // These are EXPECT checks because a fatal assertion needs a function that returns void. The
    // reference returned below is valid until the next Reopen, which destroys the reader.
    EXPECT_TRUE(Reader->Open(Path.c_str()));
    EXPECT_TRUE(Reader->RecognizeArchive(false));
    return *Reader;
  }
  // The data area of the entry just read.
  Bytes ReadData(ArchiveReader& R, const EntryHeader& H) {
    Bytes Data(H.PackedSize);
    // The data area ends where the next block starts, so its beginning is counted back from there.
    // This moves the read position; tests that read on call SkipToNextBlock first.
    EXPECT_TRUE(R.Seek(R.NextBlockStart - int64_t(H.PackedSize), SEEK_FROM_BEGIN));
    EXPECT_EQ(int32_t(Data.size()), R.Read(Data.data(), int32_t(Data.size())));
    return Data;
  }
  // Fields is taken by value, so a caller can still compare its own copy with what is read back.
  // The unpacked size is set from Data, whatever the caller put there.
  bool AddFile(EntryFields Fields, const std::string& Data, const EntryOptions& Options = {}) {
    MemorySource Source(reinterpret_cast<const uint8_t*>(Data.data()), Data.size());
    Fields.UnpackedSize = Data.size();
    return Writer.AddEntry(std::move(Fields), &Source, Options);
  }

  // The order of these members matters: Log is installed before the others are built and removed
  // after they are gone, and Writer is built on Sink, so Sink must come first.
  QuietSink Log;
  std::filesystem::path Folder;
  MemorySink Sink;
  ArchiveWriter Writer{Sink};
  std::unique_ptr<ArchiveReader> Reader;
};

EntryFields Named(const std::string& Name) {
  EntryFields F;
  F.Name = Name;
  F.DosTime = DOS_TIME;
  F.Attributes = 0x20;
  return F;
}

uint32_t CrcOf(const std::string& S) {
  // CRC-32 starts from all ones and is inverted at the end. Crc32 works on the raw running value,
  // so both steps are done here.
  return ~Crc32(0xFFFFFFFF, S.data(), S.size());
}

} // namespace

TEST_F(ArchiveWriterTest, EveryEntryFieldRoundTrips) {
  ASSERT_TRUE(Writer.WriteMainHeader({}));
  EntryFields F = Named("dir\\file.txt");
  F.Flags = FILE_SOLID | FILE_VERSION;
  F.HostSystem = HOST_UNIX;
  F.Attributes = 0x81A4;
  F.ForceLarge = true;
  F.HasSalt = true;
  F.Salt = {1, 2, 3, 4, 5, 6, 7, 8};
  // The zero is not what comes back: the modified time builds on F.DosTime from the fixed part of
  // the header. The third value adds the odd second that a DOS time cannot hold.
  F.Times[TIME_MODIFIED] = {true, 0, true, 0x123456};
  F.Times[TIME_CREATED] = {true, OTHER_DOS_TIME, false, 0x120000};
  F.Times[TIME_ACCESSED] = {true, OTHER_DOS_TIME, true, 0};
  F.Times[TIME_ARCHIVED] = {true, OTHER_DOS_TIME, false, 0x003400};
  const std::string Data = "stored data of the entry";
  ASSERT_TRUE(AddFile(F, Data));
  ASSERT_TRUE(Writer.WriteEndBlock({}));

  ArchiveReader& R = Reopen();
  // Fixed part, 64-bit halves, name, salt, and the times: flags, 3 + 5 + 4 + 6 bytes.
  ASSERT_EQ(7u + 25 + 8 + 12 + 8 + 2 + 18, R.ReadBlockHeader());
  EXPECT_EQ(ReaderFault::NONE, R.LastFault);
  const EntryHeader& H = R.FileHeader;
  EXPECT_STREQ("dir\\file.txt", H.Name);
  // The test set only FILE_SOLID and FILE_VERSION. The writer adds the others from ForceLarge,
  // HasSalt and the times, and FILE_ALWAYS without being asked.
  EXPECT_EQ(FILE_ALWAYS | FILE_SOLID | FILE_VERSION | FILE_LARGE | FILE_SALT | FILE_EXT_TIME,
            H.Flags);
  EXPECT_EQ(Data.size(), H.PackedSize);
  EXPECT_EQ(Data.size(), H.UnpackedSize);
  EXPECT_EQ(HOST_UNIX, H.HostSystem);
  EXPECT_EQ(0x81A4u, H.Attributes);
  EXPECT_EQ(CrcOf(Data), H.DataCrc);
  EXPECT_EQ(DOS_TIME, H.DosTime);
  EXPECT_EQ(20, H.UnpackVersion);
  EXPECT_EQ(METHOD_STORED, H.Method);
  EXPECT_EQ(0, std::memcmp(F.Salt.data(), H.Salt, 8));

  TimeValue Dos, Other;
  Dos.FromDosTime(DOS_TIME);
  Other.FromDosTime(OTHER_DOS_TIME);
  // The stored 21 gives second 42, and the extra second makes it 43; for the accessed time below,
  // 5 gives 10 and then 11.
  EXPECT_EQ(Dos.Second + 1, H.ModTime.Second);
  EXPECT_EQ(0x123456, H.ModTime.Fraction);
  EXPECT_EQ(Other.Day, H.CreateTime.Day);
  EXPECT_EQ(0x120000, H.CreateTime.Fraction);
  EXPECT_EQ(Other.Second + 1, H.AccessTime.Second);
  EXPECT_EQ(0, H.AccessTime.Fraction);
  EXPECT_EQ(0x3400, H.ArchivalTime.Fraction);
  EXPECT_EQ(Other.Year, H.ArchivalTime.Year);

  const Bytes Stored = ReadData(R, H);
  EXPECT_EQ(Data, std::string(Stored.begin(), Stored.end()));
  R.SkipToNextBlock();
  EXPECT_NE(0u, R.ReadBlockHeader());
  EXPECT_EQ(uint32_t(END_BLOCK), R.CurrentBlockType);
  EXPECT_EQ("", Log.Log);
}

TEST_F(ArchiveWriterTest, NamesInAllThreeForms) {
  struct Case {
    const char* What;
    NameForm Form;
    std::string Narrow;
    std::u16string Wide;
  };
  const Case Cases[] = {
      {"OEM", NameForm::OEM, "d\x82j\x85\\a b.txt", u""},
      {"UTF-8 with a pair", NameForm::UTF8, "", u"caf\u00E9 \U0001F600\\x"},
      {"encoded Cyrillic", NameForm::ENCODED_WIDE, "\x8F\xE0\xA8\xA2\xA5\xE2.txt",
       u"\u041F\u0440\u0438\u0432\u0435\u0442.txt"},
      {"encoded CJK", NameForm::ENCODED_WIDE, "????.doc", u"\u6587\u4EF6\u540D\u79F0.doc"},
      {"encoded long ASCII", NameForm::ENCODED_WIDE, std::string(1000, 'q'),
       std::u16string(1000, u'q')},
  };
  ASSERT_TRUE(Writer.WriteMainHeader({}));
  for (const Case& C : Cases) {
    EntryFields F = Named(C.Narrow);
    F.Form = C.Form;
    F.WideName = C.Wide;
    ASSERT_TRUE(AddFile(F, "")) << C.What;
  }
  ArchiveReader& R = Reopen();
  for (const Case& C : Cases) {
    ASSERT_NE(0u, R.ReadBlockHeader()) << C.What;
    EXPECT_EQ(ReaderFault::NONE, R.LastFault) << C.What;
    const EntryHeader& H = R.FileHeader;
    EXPECT_EQ(C.Wide, std::u16string(H.WideName.Data())) << C.What;
    // This case supplies no narrow name. The reader derives one from the wide name, so the
    // expected text is made with the same conversions and not written as a literal.
    if (C.Form == NameForm::UTF8) {
      char Narrow[1024], Oem[1024];
      ASSERT_TRUE(ToNarrow(H.WideName, Narrow, sizeof Narrow));
      AnsiToOem(Narrow, Oem, sizeof Oem);
      EXPECT_STREQ(Oem, H.Name) << C.What;
    } else {
      EXPECT_EQ(C.Narrow, std::string(H.Name)) << C.What;
    }
    R.SkipToNextBlock();
  }
}

TEST_F(ArchiveWriterTest, WideNameEncodingRoundTrips) {
  std::mt19937 Random(7);
  // The first two rows have high byte 00 and the third 04, while the units of the last row all
  // differ in theirs. Names therefore mix units that can share a common high byte with units that
  // cannot.
  const char16_t Alphabets[][4] = {{u'a', u'Z', u'.', u'\\'},
                                   {0x00E9, 0x00FC, 0x00C5, 0x00DF},
                                   {0x0410, 0x044F, 0x0401, 0x0430},
                                   {0x6587, 0x4EF6, 0xAC00, 0x3042}};
  size_t Units = 0, Encoded = 0;
  for (int Round = 0; Round < 300; Round++) {
    std::u16string Wide;
    std::string Narrow;
    const size_t Length = 1 + Random() % 300;
    for (size_t I = 0; I < Length; I++) {
      const char16_t Unit = Alphabets[Random() % 4][Random() % 4];
      Wide += Unit;
      // The narrow form often matches the wide one, as it does for ASCII and OEM letters.
      Narrow += Random() % 3 == 0 ? char(Random()) : char(Unit & 0xFF);
    }
    // Either source of narrow bytes can give a zero, as the low byte of 0xAC00 does. A zero would
    // end the name as a C string, so it is replaced.
    for (char& C : Narrow)
      if (C == 0) C = '_';
    const Bytes Code = EncodeWideName(Narrow, Wide);
    std::vector<WideChar> Out(1025);
    // The code is not complete by itself: its runs refer to the narrow name, so decoding needs the
    // same one that was given to EncodeWideName.
    const size_t Count = DecodeWideName(reinterpret_cast<const uint8_t*>(Narrow.data()),
                                        Narrow.size(), Code.data(), Code.size(), Out.data(), 1024);
    ASSERT_EQ(Wide, std::u16string(Out.data(), Count)) << Round;
    Units += Wide.size();
    Encoded += Code.size();
  }
  // Two bytes a unit is the cost of plain UTF-16. The totals of all rounds are compared, not each
  // single name.
  EXPECT_LT(Encoded, Units * 2) << "runs and the common high byte save space";
  // A name that is its narrow form needs a run per 129 units.
  EXPECT_EQ(1u + 2 + 8, EncodeWideName(std::string(1000, 'a'), std::u16string(1000, u'a')).size());
}

TEST_F(ArchiveWriterTest, FoldersSubBlocksAndSkippedBlocks) {
  ASSERT_TRUE(Writer.WriteMainHeader({}));
  const std::string Script = ";The comment\r\nSilent=1\r\n";
  ASSERT_TRUE(Writer.AddSubBlock(CommentFields(false),
                                 reinterpret_cast<const uint8_t*>(Script.data()), Script.size()));
  // This local hides the fixture's path of the same name; Reopen still uses the member.
  EntryFields Folder = Named("folder");
  Folder.Flags = FILE_FOLDER;
  Folder.Attributes = 0x10;
  ASSERT_TRUE(Writer.AddEntry(Folder, nullptr));
  ASSERT_TRUE(AddFile(Named("folder\\f.txt"), "contents"));

  EntryFields Acl = Named(SUB_SECURITY);
  Acl.Type = SUB_BLOCK;
  const Bytes Descriptor = {1, 0, 4, 0x80, 0, 0, 0, 0};
  ASSERT_TRUE(Writer.AddSubBlock(Acl, Descriptor.data(), Descriptor.size()));
  EntryFields Stream = Named(SUB_STREAM);
  Stream.Type = SUB_BLOCK;
  // These bytes spell ":s" in little-endian UTF-16. They are read back as SubBlockData, apart from
  // the stream's contents, which form the data area.
  Stream.SubBlockData = {':', 0, 's', 0};
  const std::string StreamData = "stream contents";
  ASSERT_TRUE(Writer.AddSubBlock(Stream, reinterpret_cast<const uint8_t*>(StreamData.data()),
                                 StreamData.size()));
  OtherBlockFields Unknown;
  // A type without a named constant here: the reader must get past its 3 body bytes and 4 data
  // bytes by the recorded sizes alone.
  Unknown.Type = 0x78;
  Unknown.Body = {9, 9, 9};
  Unknown.DataSize = 4;
  const uint8_t UnknownData[] = {'d', 'a', 't', 'a'};
  ASSERT_TRUE(Writer.AddOtherBlock(Unknown, UnknownData));
  OtherBlockFields Av;
  Av.Type = AV_BLOCK;
  Av.Body = Bytes(20, 0xAB);
  ASSERT_TRUE(Writer.AddOtherBlock(Av));
  OtherBlockFields Sign;
  Sign.Type = SIGN_BLOCK;
  ASSERT_TRUE(Writer.AddOtherBlock(Sign));
  EntryFields AvSub = Named(SUB_AUTHENTICITY);
  AvSub.Type = SUB_BLOCK;
  ASSERT_TRUE(Writer.AddSubBlock(AvSub, nullptr, 0));
  EndFields End;
  End.Flags = END_NEXT_VOLUME | END_DATA_CRC | END_VOLUME_NUMBER;
  End.ArchiveDataCrc = 0xCAFEF00D;
  End.VolumeNumber = 3;
  ASSERT_TRUE(Writer.WriteEndBlock(End));

  ArchiveReader& R = Reopen();
  EXPECT_TRUE(R.HasComment);
  // The order in which the blocks were written. The comment comes up again although Reopen has
  // already found it, because reading starts at the first block after the main header.
  const uint8_t Types[] = {SUB_BLOCK, FILE_BLOCK, FILE_BLOCK, SUB_BLOCK, SUB_BLOCK,
                           0x78,      AV_BLOCK,   SIGN_BLOCK, SUB_BLOCK, END_BLOCK};
  for (const uint8_t Type : Types) {
    ASSERT_NE(0u, R.ReadBlockHeader()) << int(Type);
    ASSERT_EQ(uint32_t(Type), R.CurrentBlockType);
    EXPECT_EQ(R.CurrentHeader.HeaderCheck, R.ComputedCheck) << int(Type);
    EXPECT_EQ(ReaderFault::NONE, R.LastFault) << int(Type);
    // Position 20 is the first block: 7 bytes of signature and 13 of plain main header come before
    // it.
    if (R.BlockStart == 20) {
      EXPECT_STREQ("CMT", R.SubHeader.Name);
      EXPECT_EQ(0u, R.SubHeader.Attributes);
      const Bytes Text = ReadData(R, R.SubHeader);
      EXPECT_EQ(Script, std::string(Text.begin(), Text.end()));
      EXPECT_EQ(CrcOf(Script), R.SubHeader.DataCrc);
    }
    if (Type == FILE_BLOCK && std::strcmp(R.FileHeader.Name, "folder") == 0) {
      EXPECT_TRUE(R.IsFolderEntry());
      EXPECT_EQ(0u, R.FileHeader.PackedSize);
    }
    if (Type == SUB_BLOCK && std::strcmp(R.SubHeader.Name, "STM") == 0) {
      ASSERT_EQ(4u, R.SubHeader.SubBlockData.Size());
      EXPECT_EQ(':', R.SubHeader.SubBlockData[0]);
      const Bytes Contents = ReadData(R, R.SubHeader);
      EXPECT_EQ(StreamData, std::string(Contents.begin(), Contents.end()));
    }
    if (Type == SUB_BLOCK && std::strcmp(R.SubHeader.Name, "ACL") == 0)
      EXPECT_EQ(Descriptor, ReadData(R, R.SubHeader));
    R.SkipToNextBlock();
  }
  EXPECT_EQ(End.Flags, R.EndBlock.EndFlags);
  EXPECT_EQ(0xCAFEF00Du, R.EndBlock.ArchiveDataCrc);
  EXPECT_EQ(3u, R.EndBlock.VolumeNumber);
  // After the last skip the position equals the file's length, so no written byte is left
  // unaccounted for.
  EXPECT_EQ(int64_t(Sink.Bytes.size()), R.NextBlockStart);
}

TEST_F(ArchiveWriterTest, MainHeaderForms) {
  MainFields Main;
  Main.Flags = MAIN_SOLID | MAIN_NEW_NUMBERING | MAIN_HAS_ENCRYPTION_VERSION;
  Main.EncryptionVersion = 29;
  ASSERT_TRUE(Writer.WriteMainHeader(Main));
  ASSERT_TRUE(Writer.WriteEndBlock({}));
  ArchiveReader& R = Reopen();
  EXPECT_TRUE(R.IsSolid);
  EXPECT_EQ(29, R.MainHeader.EncryptionVersion);
  // The plain main header has 13 bytes, and the encryption version adds one.
  EXPECT_EQ(14u, R.MainHeader.HeaderSize);

  // Emptying the sink lets the same writer start a second archive. R must not be used after the
  // next Reopen, which destroys its reader.
  Sink.Bytes.clear();
  MainFields Old;
  const std::string Text = "old comment";
  Old.OldComment.assign(Text.begin(), Text.end());
  ASSERT_TRUE(Writer.WriteMainHeader(Old));
  ASSERT_TRUE(AddFile(Named("after"), "x"));
  ArchiveReader& R2 = Reopen();
  EXPECT_TRUE(R2.HasComment);
  EXPECT_NE(0u, R2.ReadBlockHeader());
  EXPECT_STREQ("after", R2.FileHeader.Name) << "the old comment lies inside the main area";
  // The main header's size takes in the comment, so the normal walk goes straight to "after".
  // Seeking just past the 13 fixed bytes reaches the nested block itself.
  ASSERT_TRUE(R2.Seek(20, SEEK_FROM_BEGIN));
  EXPECT_NE(0u, R2.ReadBlockHeader());
  EXPECT_EQ(uint32_t(COMMENT_BLOCK), R2.CurrentBlockType);
  EXPECT_EQ(R2.CurrentHeader.HeaderCheck, R2.ComputedCheck);
}

TEST_F(ArchiveWriterTest, BrokenChecksOnRequest) {
  MainFields Main;
  Main.BreakCheck = true;
  ASSERT_TRUE(Writer.WriteMainHeader(Main));
  const std::string Path = (Folder / "broken-main.vok").string();
  // Reopen expects a recognized archive, so the file is written directly. The temporary stream is
  // closed at the end of this statement, before the reader opens the path.
  std::ofstream(Path, std::ios::binary)
      .write(reinterpret_cast<const char*>(Sink.Bytes.data()), std::streamsize(Sink.Bytes.size()));
  ArchiveReader Damaged;
  ASSERT_TRUE(Damaged.Open(Path.c_str()));
  EXPECT_FALSE(Damaged.RecognizeArchive(false));
  EXPECT_EQ(ReaderFault::MAIN_CHECK, Damaged.LastFault);

  Sink.Bytes.clear();
  ASSERT_TRUE(Writer.WriteMainHeader({}));
  EntryFields Bad = Named("bad");
  Bad.BreakCheck = true;
  ASSERT_TRUE(AddFile(Bad, "x"));
  EntryFields Partial = Named("partial");
  Partial.Flags = FILE_PARTIAL_CHECK;
  Partial.Trailing = {0xDE, 0xAD};
  ASSERT_TRUE(AddFile(Partial, "y"));
  OtherBlockFields BadAv;
  BadAv.BreakCheck = true;
  ASSERT_TRUE(Writer.AddOtherBlock(BadAv));
  EndFields BadEnd;
  BadEnd.BreakCheck = true;
  ASSERT_TRUE(Writer.WriteEndBlock(BadEnd));
  ArchiveReader& R = Reopen();
  // A failed check shows in LastFault, yet the size returned is not zero, so the walk can go on.
  // The next entry reads as NONE, so the fault does not stick.
  ASSERT_NE(0u, R.ReadBlockHeader());
  EXPECT_EQ(ReaderFault::ENTRY_CHECK, R.LastFault);
  R.SkipToNextBlock();
  ASSERT_NE(0u, R.ReadBlockHeader());
  EXPECT_EQ(ReaderFault::NONE, R.LastFault) << "the trailing bytes are not checked";
  EXPECT_NE(R.FileHeader.HeaderCheck, R.ComputedCheck);
  for (int I = 0; I < 2; I++) {
    R.SkipToNextBlock();
    ASSERT_NE(0u, R.ReadBlockHeader());
    EXPECT_NE(R.CurrentHeader.HeaderCheck, R.ComputedCheck);
  }
}

TEST_F(ArchiveWriterTest, SizesAndUnrecordedSizes) {
  ASSERT_TRUE(Writer.WriteMainHeader({}));
  EntryFields Unknown = Named("unknown-size");
  Unknown.SizeNotRecorded = true;
  ASSERT_TRUE(AddFile(Unknown, "abc"));
  EntryFields Large = Named("large");
  Large.ForceLarge = true;
  ASSERT_TRUE(AddFile(Large, "abcd"));
  ArchiveReader& R = Reopen();
  ASSERT_NE(0u, R.ReadBlockHeader());
  // AddFile set the size to 3, but SizeNotRecorded wins: the high half reads 0x7FFFFFFF and the
  // low half 0. The packed size stays the true one.
  EXPECT_EQ(0x7FFFFFFF00000000ull, R.FileHeader.UnpackedSize);
  EXPECT_EQ(3u, R.FileHeader.PackedSize);
  R.SkipToNextBlock();
  ASSERT_NE(0u, R.ReadBlockHeader());
  EXPECT_NE(0, R.FileHeader.Flags & FILE_LARGE);
  EXPECT_EQ(4u, R.FileHeader.UnpackedSize);
}

TEST_F(ArchiveWriterTest, EncryptedDataIsPaddedToWholeBlocks) {
  FakeCipher Cipher;
  ASSERT_TRUE(Writer.WriteMainHeader({}));
  EntryOptions Options;
  Options.Cipher = &Cipher;
  const std::string Data = "twenty-one bytes long";
  ASSERT_TRUE(AddFile(Named("secret.txt"), Data, Options));
  ArchiveReader& R = Reopen();
  ASSERT_NE(0u, R.ReadBlockHeader());
  const EntryHeader& H = R.FileHeader;
  EXPECT_EQ(FILE_ENCRYPTED | FILE_SALT, H.Flags & (FILE_ENCRYPTED | FILE_SALT));
  // 21 bytes are padded by 11 to two blocks; the unpacked size still says how many of them are
  // real.
  EXPECT_EQ(32u, H.PackedSize);
  EXPECT_EQ(Data.size(), H.UnpackedSize);
  EXPECT_EQ(29, H.UnpackVersion) << "encrypted data needs a version that decrypts";
  EXPECT_EQ(CrcOf(Data), H.DataCrc) << "the CRC is over the plain data";
  Bytes Stored = ReadData(R, H);
  // The salt comes from the header that was read, and preparing the key again restarts the stream
  // that writing had advanced.
  Cipher.PrepareKey("secret", H.Salt, false);
  (void)Cipher.DecryptBlocks(Stored.data(), Stored.size());
  EXPECT_EQ(Data, std::string(Stored.begin(), Stored.begin() + 21));
}

TEST_F(ArchiveWriterTest, EncryptedHeadersRoundTrip) {
  FakeCipher Cipher;
  // The reader reaches the cipher through this hook and the writer through EncryptHeaders. Cipher
  // is a local, so the previous decryptor has to be back in place before it goes away.
  HeaderDecryptor* Previous = InstallHeaderDecryptor(&Cipher);
  Writer.EncryptHeaders(&Cipher);
  MainFields Main;
  Main.Flags = MAIN_HAS_ENCRYPTION_VERSION;
  Main.EncryptionVersion = 36;
  ASSERT_TRUE(Writer.WriteMainHeader(Main));
  ASSERT_TRUE(Writer.AddSubBlock(CommentFields(false), reinterpret_cast<const uint8_t*>("hi"), 2));
  ASSERT_TRUE(AddFile(Named("one.txt"), "first entry"));
  ASSERT_TRUE(AddFile(Named("two.txt"), ""));
  ASSERT_TRUE(Writer.WriteEndBlock({}));

  ArchiveReader& R = Reopen("secret");
  EXPECT_TRUE(R.HeadersEncrypted);
  EXPECT_TRUE(R.HasComment);
  ASSERT_TRUE(R.Seek(R.SignaturePos + 7 + R.MainHeader.HeaderSize, SEEK_FROM_BEGIN));
  EXPECT_NE(0u, R.FindSubBlock("CMT"));
  // The last key setup was the reader's, so this shows that it asks for the input to be preserved
  // with version 36.
  EXPECT_TRUE(Cipher.Preserve);
  R.SkipToNextBlock();
  for (const char* Name : {"one.txt", "two.txt"}) {
    ASSERT_NE(0u, R.ReadBlockHeader()) << Name;
    EXPECT_STREQ(Name, R.FileHeader.Name);
    R.SkipToNextBlock();
  }
  ASSERT_NE(0u, R.ReadBlockHeader());
  EXPECT_EQ(uint32_t(END_BLOCK), R.CurrentBlockType);
  EXPECT_EQ(int64_t(Sink.Bytes.size()), R.NextBlockStart);
  EXPECT_EQ("", Log.Log);
  InstallHeaderDecryptor(Previous);
}

namespace {

class FailingSink : public ArchiveSink {
public:
  explicit FailingSink(size_t Limit) : Room(Limit) {}
  [[nodiscard]] bool Write(const uint8_t*, size_t Size) override {
    // A write is taken whole or refused whole, and a refused one uses up no room.
    if (Size > Room) return false;
    Room -= Size;
    Written += Size;
    return true;
  }
  [[nodiscard]] bool WriteAt(uint64_t, const uint8_t*, size_t) override { return true; }
  [[nodiscard]] uint64_t End() const override { return Written; }
  [[nodiscard]] std::string ErrorText() const override { return "no space left"; }
  size_t Room;
  size_t Written = 0;
};

class FailingSource : public ByteSource {
public:
  [[nodiscard]] int64_t Read(uint8_t* Buffer, size_t) override {
    // One byte arrives before the failure, so the writer meets the error in the middle of the
    // data.
    if (Calls++ == 0) {
      Buffer[0] = 'x';
      return 1;
    }
    return -1;
  }
  [[nodiscard]] std::string ErrorText() const override { return "input went away"; }
  int Calls = 0;
};

} // namespace

TEST_F(ArchiveWriterTest, FailuresSayWhy) {
  // The 20 bytes of signature and main header fit into 100, but the 200 bytes of data cannot.
  FailingSink Full(100);
  ArchiveWriter W(Full);
  ASSERT_TRUE(W.WriteMainHeader({}));
  const std::string Big(200, 'z');
  MemorySource Source(reinterpret_cast<const uint8_t*>(Big.data()), Big.size());
  EXPECT_FALSE(W.AddEntry(Named("big"), &Source));
  EXPECT_EQ("no space left", W.Error());

  ASSERT_TRUE(Writer.WriteMainHeader({}));
  FailingSource Broken;
  EXPECT_FALSE(Writer.AddEntry(Named("gone"), &Broken));
  EXPECT_EQ("input went away", Writer.Error());

  // No source is passed, so the name alone makes the entry fail, and the new text replaces the
  // error left by the previous call.
  EXPECT_FALSE(Writer.AddEntry(Named(std::string(70000, 'n')), nullptr));
  EXPECT_EQ("header too large", Writer.Error());
}
