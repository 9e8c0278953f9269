// The archive comment and sub-block data: written by the archive writer (stored, LZ-packed,
// encrypted, ANSI or UTF-16), read back through LoadComment and LoadSubBlockData.

#include "archive/archive_reader.h"
#include "base/globals.h"
#include "extract/comment.h"
#include "fs/charset.h"
#include "fs/file.h"
#include "pack/archive_writer.h"
#include "pack/encryptor.h"
#include "pack/lz_encoder.h"
#include "unit/extract/test_support.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
constexpr const char* PASSWORD = "comment password";

struct CommentLayout {
  std::string Data;
  bool Utf16 = false;
  bool Packed = false;
  bool Encrypted = false;
  // Applied to the finished archive bytes (damage), with the comment's data area [Start, End).
  std::function<void(Bytes&, size_t Start, size_t End)> Damage;
  // Changes the sub-block's fields before it is written.
  std::function<void(EntryFields&)> Fields;
};

// The comment's header starts right after the signature and the main header; after a field
// was changed its check value is made right again.
constexpr size_t COMMENT_HEADER = SIGNATURE_SIZE + MAIN_HEADER_SIZE;
uint32_t ReadPackedSize(const Bytes& B) {
  uint32_t Size = 0;
  for (int I = 3; I >= 0; I--)
    Size = Size << 8 | B[COMMENT_HEADER + OFFSET_PACKED_SIZE + size_t(I)];
  return Size;
}
void FixCheck(Bytes& B) {
  const size_t Size = B[COMMENT_HEADER + OFFSET_HEADER_SIZE] |
                      size_t(B[COMMENT_HEADER + OFFSET_HEADER_SIZE + 1]) << 8;
  const uint16_t Check = HeaderCheckValue(B.data() + COMMENT_HEADER, Size);
  B[COMMENT_HEADER] = uint8_t(Check);
  B[COMMENT_HEADER + 1] = uint8_t(Check >> 8);
}

class CommentTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetGlobals();
    InitLeadBytes();
  }

  // Writes an archive with the comment and one file entry after it; returns its path.
  std::string Write(const CommentLayout& Layout, const MainFields& Main = {}) {
    MemorySink Sink;
    ArchiveWriter Writer(Sink);
    EXPECT_TRUE(Writer.WriteMainHeader(Main));
    EntryFields Fields = CommentFields(Layout.Utf16);
    if (Layout.Fields) Layout.Fields(Fields);
    EntryOptions Options;
    LzEncoder Lz(3);
    Encryptor Cipher(PASSWORD, SaltPolicy::PER_STREAM, ToWide);
    if (Layout.Packed) Options.Encoder = &Lz;
    if (Layout.Encrypted) Options.Cipher = &Cipher;
    EXPECT_TRUE(Writer.AddSubBlock(Fields, reinterpret_cast<const uint8_t*>(Layout.Data.data()),
                                   Layout.Data.size(), Options));
    const size_t DataEnd = size_t(Writer.Position());
    const size_t DataStart = DataEnd - size_t(ReadPackedSize(Sink.Bytes));
    EntryFields File;
    File.Name = "after.txt";
    EXPECT_TRUE(Writer.AddEntry(File, nullptr));
    EXPECT_TRUE(Writer.WriteEndBlock({}));
    if (Layout.Damage) Layout.Damage(Sink.Bytes, DataStart, DataEnd);
    // A fresh name each time: Windows cannot replace the file an earlier reader still holds.
    const std::string Path =
        (Scratch.Root / ("archive" + std::to_string(++Written) + ".vok")).string();
    test_support::WriteWhole(Path, std::string(Sink.Bytes.begin(), Sink.Bytes.end()));
    return Path;
  }

  // Opens the archive and reads its comment, checking that the file position is kept.
  bool Load(const std::string& Path, std::string& Text, const char* Password = nullptr) {
    Options.Password.Assign(Password != nullptr ? Password : "");
    Reader = std::make_unique<ArchiveReader>(&Options);
    EXPECT_TRUE(Reader->OpenChecked(Path.c_str(), nullptr));
    const int64_t Before = Reader->Tell();
    DynArray<uint8_t> Comment;
    const bool Loaded = LoadComment(*Reader, Comment);
    EXPECT_EQ(Before, Reader->Tell()) << "the file position moved";
    Text.assign(reinterpret_cast<const char*>(Comment.Begin()), Comment.Size());
    return Loaded;
  }

  static std::string Utf16Bytes(const std::u16string& Text) {
    std::string Out;
    for (const char16_t Unit : Text) {
      Out += char(Unit & 0xFF);
      Out += char(Unit >> 8);
    }
    return Out;
  }
  static std::string Narrow(const std::u16string& Text) {
    std::vector<char> Out(Text.size() * 4 + 1);
    EXPECT_TRUE(ToNarrow(Text.c_str(), Out.data(), Out.size()));
    return Out.data();
  }

  test_support::ScratchFolder Scratch;
  test_support::RecordingSink Sink;
  ArchiveOptions Options;
  std::unique_ptr<ArchiveReader> Reader;
  int Written = 0;
};

const std::string SCRIPT = "Silent=1\r\nText=Hello\r\nSetup=setup.exe /s\r\n";

TEST_F(CommentTest, StoredPackedAndEncryptedCommentsReadBack) {
  std::string Long;
  for (int I = 0; I < 400; I++)
    Long += "Text=line " + std::to_string(I % 7) + " of a comment that repeats\r\n";
  const struct {
    const char* What;
    CommentLayout Layout;
  } Cases[] = {
      {"stored", {.Data = SCRIPT}},
      {"packed", {.Data = Long, .Packed = true}},
      {"encrypted", {.Data = SCRIPT, .Encrypted = true}},
      {"packed and encrypted", {.Data = Long, .Packed = true, .Encrypted = true}},
  };
  for (const auto& Case : Cases) {
    std::string Text;
    EXPECT_TRUE(Load(Write(Case.Layout), Text, PASSWORD)) << Case.What;
    EXPECT_EQ(Case.Layout.Data, Text) << Case.What;
    EXPECT_EQ(EXIT_OK, Globals().ExitState.Code) << Case.What;
  }
}

TEST_F(CommentTest, Utf16CommentBecomesNarrowText) {
  const std::u16string Wide = u"Title=Caf\u00e9 \u00fcber\r\nPath=C:\\Apps\r\n";
  std::string Text;
  // An odd last byte is ignored.
  EXPECT_TRUE(Load(Write({.Data = Utf16Bytes(Wide) + "X", .Utf16 = true}), Text));
  EXPECT_EQ(Narrow(Wide), Text);
  EXPECT_EQ(Text.rfind("Title=Caf", 0), 0u);

  // A text that the narrow code page may lack entirely still counts: it becomes default
  // characters, never nothing.
  const std::u16string Foreign = u"\u4e2d\u6587\u0436";
  EXPECT_TRUE(Load(Write({.Data = Utf16Bytes(Foreign), .Utf16 = true, .Packed = true}), Text));
  EXPECT_EQ(Narrow(Foreign), Text);
  EXPECT_FALSE(Text.empty());
}

TEST_F(CommentTest, EncryptedCommentNeedsThePassword) {
  const std::string Path = Write({.Data = SCRIPT, .Encrypted = true});
  std::string Text;
  // No password: as if there were no comment, and nothing is reported.
  EXPECT_FALSE(Load(Path, Text));
  EXPECT_TRUE(Text.empty());
  EXPECT_EQ(EXIT_OK, Globals().ExitState.Code);
  EXPECT_TRUE(Sink.Lines.empty());
  // A wrong password shows only as a CRC failure.
  EXPECT_FALSE(Load(Path, Text, "wrong"));
  EXPECT_TRUE(Text.empty());
  EXPECT_EQ(EXIT_BAD_DATA, Globals().ExitState.Code);
}

TEST_F(CommentTest, DamageYieldsNoScript) {
  const struct {
    const char* What;
    CommentLayout Layout;
    ExitCode Code;
  } Cases[] = {
      {"data CRC fails",
       {.Data = SCRIPT, .Damage = [](Bytes& B, size_t, size_t End) { B[End - 1] ^= 0x20; }},
       EXIT_BAD_DATA},
      {"packed data CRC fails",
       {.Data = SCRIPT + SCRIPT,
        .Packed = true,
        .Damage = [](Bytes& B, size_t Start, size_t End) { B[(Start + End) / 2] ^= 0x10; }},
       EXIT_BAD_DATA},
      // The reader already reports a sub-block whose header fails its check and renames it,
      // so it is not found as the comment at all.
      {"header check fails",
       {.Data = SCRIPT, .Fields = [](EntryFields& F) { F.BreakCheck = true; }},
       EXIT_WARNING},
      // Unknown method: reported (message 1136, which has no text) without an exit code.
      {"method beyond 5",
       {.Data = SCRIPT,
        .Damage =
            [](Bytes& B, size_t, size_t) {
              B[COMMENT_HEADER + OFFSET_METHOD] = 0x36;
              FixCheck(B);
            }},
       EXIT_OK},
      {"version beyond 36",
       {.Data = SCRIPT,
        .Damage =
            [](Bytes& B, size_t, size_t) {
              B[COMMENT_HEADER + OFFSET_UNPACK_VERSION] = 37;
              FixCheck(B);
            }},
       EXIT_OK},
  };
  for (const auto& Case : Cases) {
    ResetGlobals();
    std::string Text;
    EXPECT_FALSE(Load(Write(Case.Layout), Text)) << Case.What;
    EXPECT_TRUE(Text.empty()) << Case.What;
    EXPECT_EQ(Case.Code, Globals().ExitState.Code) << Case.What;
  }
}

TEST_F(CommentTest, EmptyOldFormAndMissingCommentsYieldNothing) {
  std::string Text;
  // A comment sub-block with packed size 0: the data is intact, but there is no text.
  EXPECT_FALSE(Load(Write({.Data = ""}), Text));
  EXPECT_EQ(EXIT_OK, Globals().ExitState.Code);

  // The old form inside the main header is never a script.
  MainFields Old;
  Old.Flags = MAIN_OLD_COMMENT;
  Old.OldComment = Bytes(SCRIPT.begin(), SCRIPT.end());
  MemorySink Sink1;
  {
    ArchiveWriter Writer(Sink1);
    ASSERT_TRUE(Writer.WriteMainHeader(Old));
    ASSERT_TRUE(Writer.WriteEndBlock({}));
  }
  const std::string OldPath = (Scratch.Root / "old.vok").string();
  test_support::WriteWhole(OldPath, std::string(Sink1.Bytes.begin(), Sink1.Bytes.end()));
  EXPECT_FALSE(Load(OldPath, Text));
  EXPECT_TRUE(Reader->HasComment);
  EXPECT_TRUE(Text.empty());

  // No comment at all.
  MemorySink Sink2;
  {
    ArchiveWriter Writer(Sink2);
    ASSERT_TRUE(Writer.WriteMainHeader({}));
    ASSERT_TRUE(Writer.WriteEndBlock({}));
  }
  const std::string NonePath = (Scratch.Root / "none.vok").string();
  test_support::WriteWhole(NonePath, std::string(Sink2.Bytes.begin(), Sink2.Bytes.end()));
  EXPECT_FALSE(Load(NonePath, Text));
  EXPECT_FALSE(Reader->HasComment);
}

TEST_F(CommentTest, HeaderCheckMismatchIsBadData) {
  const std::string Path = Write({.Data = SCRIPT});
  ArchiveReader R(&Options);
  ASSERT_TRUE(R.OpenChecked(Path.c_str(), nullptr));
  ASSERT_NE(0u, R.FindSubBlock("CMT"));
  R.Seek(R.NextBlockStart - int64_t(R.SubHeader.PackedSize), SEEK_FROM_BEGIN);
  R.ComputedCheck ^= 1;
  DynArray<uint8_t> Data;
  EXPECT_FALSE(LoadSubBlockData(R, &Data, nullptr));
  EXPECT_EQ(0u, Data.Size());
  EXPECT_EQ(EXIT_BAD_DATA, Globals().ExitState.Code);
}

TEST_F(CommentTest, SubBlockDataGoesIntoAFile) {
  const std::string Path = Write({.Data = SCRIPT + SCRIPT, .Packed = true});
  ArchiveReader R(&Options);
  ASSERT_TRUE(R.OpenChecked(Path.c_str(), nullptr));
  ASSERT_NE(0u, R.FindSubBlock("CMT"));
  R.Seek(R.NextBlockStart - int64_t(R.SubHeader.PackedSize), SEEK_FROM_BEGIN);
  const std::string OutPath = (Scratch.Root / "out.bin").string();
  {
    FileObject Out;
    ASSERT_TRUE(Out.Create(OutPath.c_str()));
    EXPECT_TRUE(LoadSubBlockData(R, nullptr, &Out));
    Out.Close();
  }
  EXPECT_EQ(SCRIPT + SCRIPT, test_support::ReadWhole(OutPath));
}

} // namespace
