#include "extract/volume_switch.h"

#include "archive/archive_reader.h"
#include "archive/volume_names.h"
#include "base/message_id.h"
#include "base/report.h"
#include "extract/data_pipe.h"
#include "fs/path.h"

#include <cstring>

namespace {

NextVolumeQuestion Installed = nullptr;

// Split parts of entries from this version on carry the CRC of their packed data.
constexpr uint8_t FIRST_PART_CRC_VERSION = 20;
constexpr uint32_t NO_PART_CRC = 0xFFFFFFFF;

// Narrow name only, for reading, not shared. A name equal to the current volume's is never
// the next volume: it is what a name that could not be numbered further gives, and opening it
// would read the same volume again and again.
[[nodiscard]] bool OpenVolume(ArchiveReader& Reader, const char* Name, const char* Current) {
  return std::strcmp(Name, Current) != 0 && Reader.Open(Name);
}

[[nodiscard]] bool OpenNextVolume(ArchiveReader& Reader, const PathBuffer& Current,
                                  bool OldNumbering) {
  PathBuffer Next(Current);
  NextVolumeFileName(Next, OldNumbering);
  if (OpenVolume(Reader, Next, Current)) return true;
  // Volumes renamed to the old numbering are found without asking.
  PathBuffer Old(Current);
  NextVolumeFileName(Old, true);
  if (OpenVolume(Reader, Old, Current)) return true;
  while (AskNextVolume(Next))
    if (OpenVolume(Reader, Next, Current)) return true;
  return false;
}

} // namespace

NextVolumeQuestion InstallNextVolumeQuestion(NextVolumeQuestion Question) {
  const NextVolumeQuestion Previous = Installed;
  Installed = Question;
  return Previous;
}

bool AskNextVolume(PathBuffer& Name) {
  return Installed != nullptr && Installed(Name);
}

bool SwitchToNextVolume(ArchiveReader& Reader, DataPipe* Pipe, char /*CommandLetter*/) {
  const uint32_t LedBy = Reader.CurrentBlockType;
  const EntryHeader& Finished = LedBy == SUB_BLOCK ? Reader.SubHeader : Reader.FileHeader;
  const bool Split =
      (LedBy == FILE_BLOCK || LedBy == SUB_BLOCK) && (Finished.Flags & FILE_SPLIT_AFTER) != 0;
  // A damaged part is reported, and the entry's own CRC decides what becomes of it.
  if (Pipe != nullptr && Split && Finished.UnpackVersion >= FIRST_PART_CRC_VERSION &&
      Finished.DataCrc != NO_PART_CRC && Pipe->PartPackedCrc != ~Finished.DataCrc)
    ReportError(LoadMessage(MSG_PACKED_CRC_FAILED), Finished.Name.Data());

  const int64_t Position = Reader.Tell();
  const PathBuffer Current(Reader.Path);
  const WidePathBuffer CurrentW(Reader.PathW);
  Reader.Close();
  if (!OpenNextVolume(Reader, Current, (Reader.MainHeader.Flags & MAIN_NEW_NUMBERING) == 0)) {
    ReportError("%s", LoadMessage(MSG_VOLUME_ABSENT));
    if (Reader.Open(Current, CurrentW.Empty() ? nullptr : CurrentW.Data()))
      Reader.Seek(Position, SEEK_FROM_BEGIN);
    return false;
  }
  Reader.CheckArchive(true);
  LogLine(LoadMessage(MSG_EXTRACTING_FROM), NamePart(Reader.Path));

  // Blocks in front of a continuation (a comment, say) are passed over.
  const size_t Size = Split ? Reader.FindBlock(uint8_t(LedBy)) : Reader.ReadBlockHeader();
  const bool Read = Size != 0;
  if (Read && Reader.CurrentBlockType == FILE_BLOCK) {
    Reader.FixAttributes();
    Reader.Seek(Reader.NextBlockStart - int64_t(Reader.FileHeader.PackedSize), SEEK_FROM_BEGIN);
  }
  if (Pipe != nullptr) {
    if (LedBy == END_BLOCK) {
      Pipe->ContinuesInNextVolume = false;
    } else if (Read && Reader.CurrentBlockType == LedBy) {
      const EntryHeader& Part = LedBy == SUB_BLOCK ? Reader.SubHeader : Reader.FileHeader;
      Pipe->ContinuesInNextVolume = (Part.Flags & FILE_SPLIT_AFTER) != 0;
      Pipe->PackedLeft = Part.PackedSize;
    } else {
      // No continuation here: the sizes of a header read from another volume say nothing
      // about this one, so the entry's data ends (and fails its check).
      Pipe->ContinuesInNextVolume = false;
      Pipe->PackedLeft = 0;
    }
    Pipe->ProgressTotal = uint64_t(Reader.GetLength());
    Pipe->PackedRead = 0;
    Pipe->PartPackedCrc = 0xFFFFFFFF;
  }
  return true;
}
