#include "extract/comment.h"

#include "archive/archive_reader.h"
#include "base/message_id.h"
#include "base/report.h"
#include "extract/data_pipe.h"
#include "fs/charset.h"
#include "fs/file.h"
#include "unpack/unpacker.h"

#include <cstring>
#include <memory>

namespace {

// Bit 0 of a comment sub-block's attributes: the text is UTF-16.
constexpr uint32_t COMMENT_UTF16 = 0x01;
// The narrow form of one UTF-16 unit takes at most this many bytes.
constexpr size_t NARROW_BYTES_PER_UNIT = 4;

// UTF-16 text (little-endian byte pairs; an odd last byte is ignored) as narrow text, in place.
void WideCommentToNarrow(DynArray<uint8_t>& Text) {
  const size_t Units = Text.Size() / 2;
  DynArray<WideChar> Wide;
  Wide.Resize(Units + 1);
  BytesToWide(Text.Begin(), Wide.Begin(), Units);
  Wide[Units] = 0;
  const size_t Capacity = NARROW_BYTES_PER_UNIT * Units;
  Text.Resize(Capacity + 1);
  char* Narrow = reinterpret_cast<char*>(Text.Begin());
  if (!ToNarrow(Wide.Begin(), Narrow, Capacity)) Narrow[0] = 0;
  Narrow[Capacity] = 0;
  Text.Resize(std::strlen(Narrow));
}

} // namespace

bool LoadSubBlockData(ArchiveReader& Archive, DynArray<uint8_t>* Bytes, FileObject* File) {
  EntryHeader& Sub = Archive.SubHeader;
  if (Archive.ComputedCheck != Sub.HeaderCheck) {
    ReportError(LoadMessage(MSG_COMMENT_HEADER_CHECK), Archive.Path.Data());
    RecordExitCode(EXIT_BAD_DATA);
    return false;
  }
  if (Sub.Method < METHOD_STORED || Sub.Method > METHOD_BEST ||
      Sub.UnpackVersion > UNPACK_VERSION_36) {
    ReportError(LoadMessage(MSG_COMMENT_UNSUPPORTED), Archive.Path.Data());
    return false;
  }
  // Sub-block data is small: only the low halves of the sizes count.
  const uint32_t PackedSize = uint32_t(Sub.PackedSize);
  const uint32_t UnpackedSize = uint32_t(Sub.UnpackedSize);
  const bool Continues = (Sub.Flags & FILE_SPLIT_AFTER) != 0;
  if (PackedSize == 0 && !Continues) return true;
  const bool Encrypted = (Sub.Flags & FILE_ENCRYPTED) != 0;
  const PasswordBuffer& Password = Archive.Options.Password;
  if (Encrypted && Password.Empty()) return false;

  DataPipe Pipe;
  Pipe.ResetEntryState();
  Pipe.ProgressEnabled = false;
  std::unique_ptr<Unpacker> Decoder;
  if (Sub.Method != METHOD_STORED) {
    Decoder = std::make_unique<Unpacker>(&Pipe);
    Decoder->Init();
  }
  if (Bytes != nullptr) {
    // Never a null target, even for empty data.
    Bytes->Resize(UnpackedSize != 0 ? UnpackedSize : 1);
    Bytes->Resize(UnpackedSize);
    Pipe.DeliverToMemory(Bytes->Begin(), UnpackedSize);
  }
  if (Encrypted)
    Pipe.SetDecryption(Sub.UnpackVersion, Password,
                       (Sub.Flags & FILE_SALT) != 0 ? Sub.Salt : nullptr,
                       Sub.UnpackVersion >= UNPACK_VERSION_36);
  Pipe.PackedLeft = PackedSize;
  Pipe.AttachFiles(&Archive, File);
  Pipe.ContinuesInNextVolume = Continues;
  Pipe.SplitFlagHeader = &Sub;

  if (Decoder == nullptr) {
    Pipe.CopyStoredData(UnpackedSize);
  } else {
    Decoder->SetTargetSize(UnpackedSize);
    Decoder->DecodeFile(Sub.UnpackVersion, false);
  }
  if (~Pipe.UnpackedCrc != Sub.DataCrc) {
    ReportError(LoadMessage(MSG_COMMENT_CRC), Archive.Path.Data(), Sub.Name.Data());
    RecordExitCode(EXIT_BAD_DATA);
    if (Bytes != nullptr) Bytes->Reset();
    return false;
  }
  return true;
}

bool LoadComment(ArchiveReader& Archive, DynArray<uint8_t>& Text) {
  if (!Archive.HasComment) return false;
  const FilePositionGuard Guard(Archive);
  const int64_t MainStart = int64_t(Archive.SignaturePos) + int64_t(SIGNATURE_SIZE);
  // The old form lies inside the main header; its text is never taken as a script.
  if ((Archive.MainHeader.Flags & MAIN_OLD_COMMENT) != 0) {
    Archive.Seek(MainStart + int64_t(MAIN_HEADER_SIZE), SEEK_FROM_BEGIN);
    (void)Archive.ReadBlockHeader();
    return false;
  }
  Archive.Seek(MainStart + int64_t(Archive.MainHeader.HeaderSize), SEEK_FROM_BEGIN);
  if (Archive.FindSubBlock(SUB_COMMENT) == 0) return false;
  Archive.Seek(Archive.NextBlockStart - int64_t(Archive.SubHeader.PackedSize), SEEK_FROM_BEGIN);
  if (!LoadSubBlockData(Archive, &Text, nullptr)) return false;
  if ((Archive.SubHeader.Attributes & COMMENT_UTF16) != 0) WideCommentToNarrow(Text);
  return Text.Size() > 0;
}
