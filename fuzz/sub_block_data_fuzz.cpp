// Comment and sub-block data on an arbitrary file: LoadComment the way the self-extractor reads
// its script, then the data of every sub-block into memory the way the security and stream
// sub-blocks are read, under the password "fuzz". Headers encrypted in the archive go through
// a cipher that leaves the bytes as they are (as in archive_reader). Checks: LoadComment keeps
// the file position, and data delivered intact has the size and CRC-32 of its header.
//
// Sub-blocks whose data would exceed FUZZ_MAX_OUTPUT, or that continue in another volume, are
// passed over: the output array is sized from the header, and a volume switch would look for
// other files.
#include "archive/archive_reader.h"
#include "archive/header_crypto.h"
#include "base/crc32.h"
#include "extract/comment.h"
#include "fuzz_support.h"

namespace {

constexpr const char* PASSWORD = "fuzz";

class PlainHeaderCipher final : public HeaderDecryptor {
public:
  void PrepareKey(const char*, const uint8_t*, bool) override {}
  size_t DecryptBlocks(uint8_t*, size_t Length) override { return Length / 16 * 16; }
};

[[nodiscard]] bool WithinBudget(const EntryHeader& Sub) {
  return uint32_t(Sub.UnpackedSize) <= FUZZ_MAX_OUTPUT && (Sub.Flags & FILE_SPLIT_AFTER) == 0;
}

// Whether LoadComment would read a comment sub-block that WithinBudget refuses: it takes the
// first "CMT" after the main header.
[[nodiscard]] bool CommentOverBudget(ArchiveReader& Reader) {
  const FilePositionGuard Guard(Reader);
  if ((Reader.MainHeader.Flags & MAIN_OLD_COMMENT) != 0) return false;
  Reader.Seek(int64_t(Reader.SignaturePos) + int64_t(SIGNATURE_SIZE) +
                  int64_t(Reader.MainHeader.HeaderSize),
              SEEK_FROM_BEGIN);
  return Reader.FindSubBlock(SUB_COMMENT) != 0 && !WithinBudget(Reader.SubHeader);
}

void ReadComment(ArchiveReader& Reader) {
  if (CommentOverBudget(Reader) || !Reader.IsOpen()) return;
  const int64_t Before = Reader.Tell();
  DynArray<uint8_t> Text;
  const bool Loaded = LoadComment(Reader, Text);
  FuzzCheck(!Loaded || Text.Size() > 0, "an empty comment counted as loaded");
  if (Reader.IsOpen()) FuzzCheck(Reader.Tell() == Before, "LoadComment moved the archive");
}

void ReadSubBlocks(ArchiveReader& Reader) {
  while (Reader.IsOpen() && Reader.ReadBlockHeader() != 0) {
    if (Reader.CurrentBlockType == END_BLOCK) break;
    const EntryHeader& Sub = Reader.SubHeader;
    if (Reader.CurrentBlockType == SUB_BLOCK && WithinBudget(Sub)) {
      Reader.Seek(Reader.NextBlockStart - int64_t(Sub.PackedSize), SEEK_FROM_BEGIN);
      DynArray<uint8_t> Data;
      if (LoadSubBlockData(Reader, &Data, nullptr) && uint32_t(Sub.PackedSize) != 0) {
        FuzzCheck(Data.Size() == uint32_t(Sub.UnpackedSize), "the data has another size");
        FuzzCheck(~Crc32(0xFFFFFFFF, Data.Begin(), Data.Size()) == Sub.DataCrc,
                  "the data delivered is not the data checked");
      }
    }
    if (!Reader.IsOpen() || Reader.NextBlockStart >= SEEK_LIMIT) break;
    Reader.SkipToNextBlock();
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  BeginFuzzInput();
  FuzzInput In;
  if (!SplitInput(Data, Size, 0, 0, In)) return 0;
  static PlainHeaderCipher Cipher;
  (void)InstallHeaderDecryptor(&Cipher);
  const char* Name = WriteScratchFile("sub_block_data", In.Data);

  ArchiveOptions Options;
  (void)Options.Password.Assign(PASSWORD);
  ArchiveReader Reader(&Options);
  if (!Reader.Open(Name) || !Reader.RecognizeArchive(true)) return 0;
  ReadComment(Reader);
  ReadSubBlocks(Reader);
  return 0;
}
