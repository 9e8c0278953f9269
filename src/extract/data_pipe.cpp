/*
 * Moves one entry's bytes from the archive to their destination. ReadPacked supplies packed bytes,
 * decrypted where needed, and WriteUnpacked takes the decoder's results; CopyStoredData joins the
 * two directly for stored entries. DeliverDecoded bypasses reading and sends bytes decoded
 * elsewhere through the same writing side. Both sides share the entry's counters and running CRCs,
 * so ResetEntryState has to run before each entry.
 */
#include "extract/data_pipe.h"

#include "archive/archive_reader.h"
#include "base/crc32.h"
#include "base/heap.h"
#include "base/report.h"
#include "extract/volume_switch.h"
#include "fs/charset.h"
#include "fs/file.h"

#include <algorithm>
#include <cstring>

void DataPipe::AttachFiles(ArchiveReader* Source, FileObject* Output) {
  if (Source != nullptr) SourceArchive = Source;
  if (Output != nullptr) OutputFile = Output;
}

void DataPipe::SetDecryption(uint32_t Version, const char* Password, const uint8_t* Salt,
                             bool Version36) {
  ::SetDecryption(Decryption, Version, Password, Salt, Version36, ToWide);
}

void DataPipe::DeliverToMemory(uint8_t* Buffer, size_t Size) {
  MemoryTarget = Buffer;
  MemoryLeft = Size;
  MemoryTargetOn = true;
}

// PackedLeft, VolumeSwitchFailed and the memory target keep their values here. The CRCs stay in
// running form, without the final inversion, so a comparison with a header's CRC must invert one
// side.
void DataPipe::ResetEntryState() {
  PackedRead = 0;
  UnpackedWritten = 0;
  UnpackedCrc = 0xFFFFFFFF;
  PartPackedCrc = 0xFFFFFFFF;
}

int32_t DataPipe::ReadPacked(uint8_t* Data, int32_t Count) {
  // The user has already been asked for the missing volume once: a decoder that reads again
  // after the failure must not ask again.
  if (VolumeSwitchFailed) return -1;
  int32_t Total = 0;
  while (Count > 0) {
    const int32_t Want = int32_t(std::min<uint64_t>(uint64_t(Count), PackedLeft));
    if (SourceArchive == nullptr || !SourceArchive->IsOpen()) return -1;
    int32_t Got = SourceArchive->Read(Data, Want);
    if (Got < 0) Got = 0; // only a file whose errors go unreported returns -1; its data simply ends
    const EntryHeader& Split =
        SplitFlagHeader != nullptr ? *SplitFlagHeader : SourceArchive->FileHeader;
    // Taken before the decryption below, so this CRC covers the bytes as they are stored in the
    // volume.
    if ((Split.Flags & FILE_SPLIT_AFTER) != 0)
      PartPackedCrc = Crc32(PartPackedCrc, Data, size_t(Got));
    PackedRead += uint64_t(Got);
    Total += Got;
    Data += Got;
    Count -= Got;
    PackedLeft -= uint64_t(Got);
    // A short read ends the call too; the loop repeats only when this volume's part is used up and
    // another follows.
    if (PackedLeft != 0 || !ContinuesInNextVolume) break;
    if (!SwitchToNextVolume(*SourceArchive, this, CommandLetter)) {
      VolumeSwitchFailed = true;
      return -1;
    }
  }
  ShowReadProgress();
  // Decrypting after the loop keeps a cipher block whole when a volume boundary cuts it. Data has
  // moved on by Total, hence the subtraction. A Total of 20 decrypts 32 bytes, so the buffer needs
  // room up to the next multiple of 16.
  if (Decryption.Active())
    Decryption.Decryptor.DecryptBlocks(Data - Total, RoundUpToAesBlock(size_t(Total)));
  PollUserCancel();
  return Total;
}

void DataPipe::WriteUnpacked(const uint8_t* Data, size_t Count) {
  if (MemoryTargetOn) {
    if (Count <= MemoryLeft) {
      std::memcpy(MemoryTarget, Data, Count);
      MemoryTarget += Count;
      MemoryLeft -= Count;
    }
  } else if (!DiscardOutput && OutputFile != nullptr) {
    // FileObject::Write takes 32-bit sizes.
    for (size_t Done = 0; Done < Count;) {
      const uint32_t Part = uint32_t(std::min<size_t>(Count - Done, 0x40000000));
      OutputFile->Write(Data + Done, Part);
      Done += Part;
    }
  }
  // Dropped and discarded bytes count as well, in both the size and the CRC.
  UnpackedWritten += Count;
  if (!SkipUnpackedCrc) UnpackedCrc = Crc32(UnpackedCrc, Data, Count);
  PollUserCancel();
}

void DataPipe::ShowReadProgress() {
  if (SourceArchive != nullptr && ProgressEnabled)
    ShowProgress(ProgressTotal, uint64_t(SourceArchive->BlockStart) + PackedRead);
}

void DataPipe::WaitingForDecoded(uint64_t PackedDone) {
  PackedRead = std::min(PackedDone, PackedLeft);
  ShowReadProgress();
  PollUserCancel();
}

void DataPipe::DeliverDecoded(const uint8_t* Data, size_t Size, uint32_t Crc) {
  const uint64_t Packed = PackedLeft;
  // Progress goes on from what the wait for the decoding showed.
  const uint64_t Shown = PackedRead;
  const bool SkipCrc = SkipUnpackedCrc;
  SkipUnpackedCrc = true;
  // With Packed 1000, Size 300 and Done 150, the progress is 3 * 150 + 100 * 150 / 300 = 500. A
  // Size of 0 skips the loop and its divisions.
  for (size_t Done = 0; Done < Size;) {
    const size_t Part = std::min(Size - Done, size_t(STORED_COPY_BLOCK) * 4);
    WriteUnpacked(Data + Done, Part);
    Done += Part;
    // Packed * Done / Size without the product, which could overflow.
    PackedRead = std::max(Shown, Packed / Size * Done + Packed % Size * Done / Size);
    ShowReadProgress();
  }
  SkipUnpackedCrc = SkipCrc;
  if (!SkipCrc) UnpackedCrc = Crc;
  PackedRead = Packed;
  PackedLeft = 0;
}

void DataPipe::CopyStoredData(uint64_t UnpackedSize) {
  uint8_t* Buffer = static_cast<uint8_t*>(AllocateMemory(STORED_COPY_BLOCK));
  if (Buffer == nullptr) ReportMemoryError();
  uint64_t Left = UnpackedSize;
  for (;;) {
    const int32_t Got = ReadPacked(Buffer, STORED_COPY_BLOCK);
    if (Got <= 0) break;
    // Cuts off cipher padding: 20 stored bytes encrypted as 32 deliver 20. Once Left is 0, reading
    // still goes on to the end of the packed data.
    const size_t Use = size_t(std::min<uint64_t>(uint64_t(Got), Left));
    WriteUnpacked(Buffer, Use);
    Left -= Use;
  }
  FreeMemory(Buffer);
}
