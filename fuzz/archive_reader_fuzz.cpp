// The archive reader on an arbitrary file, with every file entry extracted into memory the
// way `vok t` tests it: stored copies, the decoder (solid entries continue it) and encrypted
// data under the password "fuzz". Headers encrypted in the archive go through a cipher that
// leaves the bytes as they are, so that their framing (salts, whole blocks, padding) is
// explored at full speed; header_crypto runs the real cipher. The main header's check value is
// tolerated, as the self-extractor does for its own archive.
#include "archive/archive_reader.h"
#include "archive/header_crypto.h"
#include "extract/data_pipe.h"
#include "fuzz_support.h"
#include "unpack/unpacker.h"

#include <algorithm>
#include <memory>

namespace {

constexpr const char* PASSWORD = "fuzz";

class PlainHeaderCipher final : public HeaderDecryptor {
public:
  void PrepareKey(const char*, const uint8_t*, bool) override {}
  size_t DecryptBlocks(uint8_t*, size_t Length) override { return Length / 16 * 16; }
};

void ExtractEntry(ArchiveReader& Reader, DataPipe& Pipe, Unpacker& Decoder) {
  const EntryHeader& H = Reader.FileHeader;
  const bool Encrypted = (H.Flags & FILE_ENCRYPTED) != 0;
  Reader.Seek(Reader.NextBlockStart - int64_t(H.PackedSize), SEEK_FROM_BEGIN);
  Pipe.ResetEntryState();
  Pipe.SetDecryption(Encrypted ? H.UnpackVersion : 0, PASSWORD,
                     (H.Flags & FILE_SALT) != 0 ? H.Salt : nullptr,
                     H.UnpackVersion >= UNPACK_VERSION_36);
  Pipe.PackedLeft = H.PackedSize;
  Pipe.ContinuesInNextVolume = false;
  Pipe.AttachFiles(&Reader, nullptr);
  const uint64_t Size = std::min<uint64_t>(H.UnpackedSize, FUZZ_MAX_OUTPUT);
  // Never a null target, even for empty data (as the sub-block reader does).
  ByteVector Output(Size != 0 ? Size : 1);
  Pipe.DeliverToMemory(Output.data(), Size);
  if (H.Method == METHOD_STORED) {
    Pipe.CopyStoredData(Size);
  } else {
    Decoder.SetTargetSize(int64_t(Size));
    Decoder.DecodeFile(H.UnpackVersion, (H.Flags & FILE_SOLID) != 0);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  BeginFuzzInput();
  FuzzInput In;
  if (!SplitInput(Data, Size, 0, 0, In)) return 0;
  static PlainHeaderCipher Cipher;
  (void)InstallHeaderDecryptor(&Cipher);
  const char* Name = WriteScratchFile("archive_reader", In.Data);

  ArchiveOptions Options;
  (void)Options.Password.Assign(PASSWORD);
  ArchiveReader Reader(&Options);
  if (!Reader.Open(Name) || !Reader.RecognizeArchive(true)) return 0;
  auto Pipe = std::make_unique<DataPipe>();
  Pipe->CommandLetter = 'T';
  Pipe->ProgressTotal = uint64_t(Reader.GetLength());
  auto Decoder = std::make_unique<Unpacker>(Pipe.get());
  Decoder->Init();
  while (Reader.IsOpen() && Reader.ReadBlockHeader() != 0) {
    FuzzCheck(Reader.NextBlockStart > Reader.BlockStart, "a block header did not move forward");
    if (Reader.CurrentBlockType == END_BLOCK) break;
    if (Reader.CurrentBlockType == FILE_BLOCK && !Reader.IsFolderEntry() &&
        !Reader.IsLabelEntry() && (Reader.FileHeader.Flags & FILE_SPLIT_BEFORE) == 0)
      ExtractEntry(Reader, *Pipe, *Decoder);
    if (Reader.NextBlockStart >= SEEK_LIMIT) break;
    Reader.SkipToNextBlock();
  }
  return 0;
}
