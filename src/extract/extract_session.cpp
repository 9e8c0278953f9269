#include "extract/extract_session.h"

#include "archive/archive_reader.h"
#include "base/message_id.h"
#include "base/report.h"
#include "base/secure_wipe.h"
#include "extract/decode_ahead.h"
#include "extract/entry_sub_block.h"
#include "extract/extract_options.h"
#include "extract/extract_prompts.h"
#include "extract/output_file.h"
#include "extract/volume_switch.h"
#include "fs/charset.h"
#include "fs/file.h"
#include "fs/file_attributes.h"
#include "fs/folders.h"
#include "fs/path.h"
#include "fs/wildcard.h"

#include <cstring>

namespace {

constexpr uint64_t PRESIZE_RATIO = 2048;
constexpr uint64_t PRESIZE_LIMIT = 100000000;
// Below this an output is written in one or two blocks, and handing them to the background
// thread gains nothing.
constexpr uint64_t WRITE_BEHIND_MIN_SIZE = 128 * 1024;

const WideChar* WideOrNull(const WidePathBuffer& Name) {
  return Name.Empty() ? nullptr : Name.Data();
}

bool AskHeaderPassword(const char* ArchiveName, PasswordBuffer& Password) {
  return AskPassword(PASSWORD_FOR_HEADERS, ArchiveName, Password);
}

} // namespace

bool ShouldPresizeOutput(uint64_t PackedSize, uint64_t UnpackedSize, uint64_t ArchiveLength) {
  // A division, not PackedSize * 2048 > UnpackedSize: the product wraps for huge packed sizes.
  return PackedSize > UnpackedSize / PRESIZE_RATIO &&
         (UnpackedSize < PRESIZE_LIMIT || ArchiveLength > PackedSize);
}

void SetUpSfxOptions(ExtractOptions& Options, const char* ModulePath) {
  Options.Command = 'X';
  Options.FileMasks.AddNarrow("*");
  Options.ArchiveNames.AddNarrow(ModulePath);
  Options.RestoreSecurity = true;
  Options.AskHeaderPassword = AskHeaderPassword;
}

ExtractSession::ExtractSession() : Decoder(&Pipe) {
  Decoder.Init();
}

ExtractSession::~ExtractSession() {
  SecureWipe(Password.Data(), PASSWORD_CAPACITY);
}

void ExtractSession::Run(ExtractOptions& Options) {
  PasswordRefused = false;
  Pipe.CommandLetter = Options.Command;
  Options.ArchiveNames.Rewind();
  while (Options.ArchiveNames.CopyNext(ArchiveName.Data(), ArchiveNameW.Data(), PATH_CAPACITY)) {
    // The reader may fill the options' password while it reads encrypted headers.
    PasswordBuffer Saved;
    Saved.Assign(Options.Password);
    ExtractOneArchive(Options);
    Options.Password.Assign(Saved);
    SecureWipe(Saved.Data(), PASSWORD_CAPACITY);
  }
  if (ExtractedCount == 0) {
    if (!PasswordRefused) ReportError(LoadMessage(MSG_NOTHING_EXTRACTED), ArchiveName.Data());
    RecordExitCode(EXIT_WARNING);
  }
}

void ExtractSession::ExtractOneArchive(ExtractOptions& Options) {
  ArchiveReader Reader(&Options);
  if (!Reader.OpenOrReport(ArchiveName, WideOrNull(ArchiveNameW))) {
    RecordExitCode(EXIT_OPEN_FAILED);
    return;
  }
  if (!Reader.RecognizeArchive(true)) {
    if (HasExtension(ArchiveName, "vok")) RecordExitCode(EXIT_WARNING);
    return;
  }
  // An encrypted header that failed its check has closed the file.
  if (!Reader.IsOpen()) return;
  InitArchiveState(Options, Reader);
  BeginDecodeAhead(Reader, Options, ArchiveName, WideOrNull(ArchiveNameW));
  while (ProcessBlock(Options, Reader, Reader.ReadBlockHeader())) {
  }
  EndDecodeAhead();
}

void ExtractSession::InitArchiveState(ExtractOptions& Options, ArchiveReader& Reader) {
  Pipe.ProgressTotal = uint64_t(Reader.GetLength());
  MatchedCount = 0;
  if (!Options.Password.Empty()) Password.Assign(Options.Password);
  Pipe.ContinuesInNextVolume = false;
  LastEntryExtracted = false;
  SealSeen = false;
  OnlyExactMatches = true;
}

bool ExtractSession::ProcessBlock(ExtractOptions& Options, ArchiveReader& Reader,
                                  size_t HeaderSize) {
  if (HeaderSize == 0) {
    // The previous entry goes on in the next volume, whose first header the switch reads.
    if (!Pipe.ContinuesInNextVolume) return false;
    if (!SwitchToNextVolume(Reader, nullptr, Options.Command)) {
      RecordExitCode(EXIT_WARNING);
      return false;
    }
    SealSeen = false;
  }
  switch (Reader.CurrentBlockType) {
  case AV_BLOCK:
  case SIGN_BLOCK:
    SealSeen = true;
    break;
  case SUB_BLOCK:
    if (std::strcmp(Reader.SubHeader.Name, SUB_AUTHENTICITY) == 0) SealSeen = true;
    // The security data and streams of the entry just extracted.
    if (LastEntryExtracted) {
      // They are encrypted like the entry's data: when the options hold no password (only
      // encrypted headers put one there), the entry's own one reads them.
      const bool Lent = Options.Password.Empty() && !Password.Empty();
      if (Lent) (void)Options.Password.Assign(Password);
      ApplyEntrySubBlock(Options, Reader, OutputName, WideOrNull(OutputNameW));
      if (Lent) Options.Password.Wipe();
    }
    break;
  case END_BLOCK:
    if ((Reader.EndBlock.EndFlags & END_NEXT_VOLUME) == 0) return false;
    // The blocks ahead are in another file now.
    EndDecodeAhead();
    if (!SwitchToNextVolume(Reader, nullptr, Options.Command)) {
      RecordExitCode(EXIT_WARNING);
      return false;
    }
    SealSeen = false;
    // The next ReadBlockHeader reads again the header the switch has read.
    Reader.Seek(Reader.BlockStart, SEEK_FROM_BEGIN);
    return true;
  case FILE_BLOCK:
    return ProcessFileEntry(Options, Reader);
  default:
    break;
  }
  Reader.SkipToNextBlock();
  return true;
}

bool ExtractSession::ProcessFileEntry(ExtractOptions& Options, ArchiveReader& Reader) {
  EntryHeader& Header = Reader.FileHeader;
  LastEntryExtracted = false;
  if (SealSeen) return false;
  // Every mask has been satisfied by an exact name.
  if (MatchedCount >= Options.FileMasks.ItemCount() && OnlyExactMatches) return false;

  OemToAnsi(Header.Name, Header.Name.Data(), NAME_CAPACITY);
  PathBuffer EntryName(Header.Name);
  WidePathBuffer EntryNameW;
  bool Exact = false;
  bool Matched = SelectByMasks(Options.FileMasks, Options.ExcludeMasks, Options.IncludeMasks,
                               Header.Name, Header.WideName, &Exact) != 0;
  if (Matched && !Exact) OnlyExactMatches = false;

  // The displayed and created narrow name comes from the wide name whenever that gives a
  // valid name.
  if ((Header.Flags & FILE_WIDE_NAME) != 0) {
    (void)SafeRelativePartW(Header.WideName, EntryNameW.Data());
    PathBuffer Narrow;
    if (ToNarrow(EntryNameW, Narrow.Data(), PATH_CAPACITY) && IsValidName(Narrow))
      EntryName = Narrow;
  }
  // Nothing is ever written outside the current folder.
  {
    PathBuffer Safe;
    (void)SafeRelativePart(EntryName, Safe.Data());
    EntryName = Safe;
  }

  // A label has no data area: the next header follows this one.
  if (Reader.IsLabelEntry()) return true;
  if ((Header.Flags & FILE_VERSION) != 0 && !Exact) Matched = false;
  const uint32_t StoredAttributes = Header.Attributes;
  Reader.FixAttributes();

  Pipe.ContinuesInNextVolume = (Header.Flags & FILE_SPLIT_AFTER) != 0;
  Pipe.VolumeSwitchFailed = false;
  Reader.Seek(Reader.NextBlockStart - int64_t(Header.PackedSize), SEEK_FROM_BEGIN);

  bool Extract = false;
  // In a solid archive an entry that is not extracted is still decoded, to keep the decoder's
  // state for the entries after it.
  const bool SkippedInSolid = !Matched && Reader.IsSolid;
  if (Matched || SkippedInSolid) {
    if (!ShowEntryName(EntryName, SkippedInSolid)) return false;
    if ((Header.Flags & FILE_ENCRYPTED) != 0 && Password.Empty() &&
        !AskPassword(PASSWORD_FOR_ENTRY, EntryName, Password)) {
      LogError(nullptr);
      LogError(LoadMessage(MSG_WRONG_PASSWORD), EntryName.Data());
      PasswordRefused = true;
      return false;
    }

    OutputName = Options.ExtractPath;
    OutputName.Append(EntryName);
    OutputNameW.Clear();
    if ((Header.Flags & FILE_WIDE_NAME) != 0) {
      if (!Options.ExtractPathW.Empty())
        OutputNameW = Options.ExtractPathW;
      else
        (void)ToWide(Options.ExtractPath, OutputNameW.Data(), PATH_CAPACITY);
      OutputNameW.Append(EntryNameW);
    }

    // A part that continues an entry from an earlier volume is never extracted on its own.
    Extract = !SkippedInSolid && (Header.Flags & FILE_SPLIT_BEFORE) == 0;
    if (Header.UnpackVersion != UNPACK_VERSION_29 && Header.UnpackVersion != UNPACK_VERSION_36 &&
        Header.Method != METHOD_STORED) {
      ReportError(LoadMessage(MSG_UNKNOWN_METHOD), EntryName.Data());
      Extract = false;
      RecordExitCode(EXIT_WARNING);
    }
    if (Reader.IsFolderEntry()) return ExtractFolder(Reader, Extract);
    Extract =
        ExtractFileData(Options, Reader, EntryName, Extract, SkippedInSolid, StoredAttributes);
  }

  if (Matched) MatchedCount++;
  if (Pipe.VolumeSwitchFailed || !Reader.IsOpen()) return false;
  if (!Extract) {
    if (Reader.IsSolid) return SkippedInSolid;
    Reader.SkipToNextBlock();
  }
  return true;
}

bool ExtractSession::ExtractFolder(ArchiveReader& Reader, bool Extract) {
  if (!Extract) return true;
  ExtractedCount++;
  const EntryHeader& Header = Reader.FileHeader;
  CreateFolderResult Result = CreateFolder(OutputName, WideOrNull(OutputNameW), Header.Attributes);
  if (Result != FOLDER_CREATED) {
    // A file in the way is replaced when the user agrees (CreateOutputFile removes it).
    if (PathExists(OutputName, WideOrNull(OutputNameW)) &&
        !IsFolderAttr(ReadAttributes(OutputName, WideOrNull(OutputNameW))))
      (void)CreateOutputFile(nullptr, OutputName, Header.DosTime, Header.UnpackedSize, nullptr,
                             &OutputNameW);
    CreateFolderPath(OutputName, WideOrNull(OutputNameW), true);
    Result = CreateFolder(OutputName, WideOrNull(OutputNameW), Header.Attributes);
  }
  if (Result == FOLDER_CREATED) {
    LastEntryExtracted = true;
  } else if (IsFolderAttr(ReadAttributes(OutputName, WideOrNull(OutputNameW)))) {
    (void)WriteAttributes(OutputName, WideOrNull(OutputNameW), Header.Attributes);
    LastEntryExtracted = true;
  } else {
    ReportError(LoadMessage(MSG_CANNOT_CREATE_FOLDER), OutputName.Data());
    RecordExitCode(EXIT_CREATE_FAILED);
  }
  if (LastEntryExtracted) SetFolderTimes(OutputName, &Header.ModTime, nullptr, nullptr);
  // A folder has no data: the next block starts where the file now stands.
  return true;
}

bool ExtractSession::ExtractFileData(ExtractOptions& Options, ArchiveReader& Reader,
                                     const char* EntryName, bool Extract, bool SkippedInSolid,
                                     uint32_t StoredAttributes) {
  const EntryHeader& Header = Reader.FileHeader;
  // Destroyed on return: a file still open then (it failed its check) is removed.
  FileObject Out;
  if (Extract) {
    bool Rejected = false;
    if (!CreateOutputFile(&Out, OutputName, Header.DosTime, Header.UnpackedSize, &Rejected,
                          &OutputNameW)) {
      Extract = false;
      if (!Rejected) {
        ReportCreateError(OutputName);
        RecordExitCode(EXIT_CREATE_FAILED);
        if (!IsValidName(OutputName)) {
          ReportError(LoadMessage(MSG_BAD_NAME_CHARACTER));
          SanitizeName(OutputName.Data(), true);
          OutputNameW.Clear();
          CreateFolderPath(OutputName, nullptr, true);
          if (CreateOutputFile(&Out, OutputName, Header.DosTime, Header.UnpackedSize, nullptr,
                               nullptr))
            Extract = true;
          else
            ReportCreateError(OutputName);
        }
      }
    }
  }
  bool Discard = false;
  if (!Extract && Reader.IsSolid) {
    SkippedInSolid = true;
    Discard = true;
    Extract = true;
  }
  if (!Extract) return false;

  if (!SkippedInSolid) {
    if (!Discard && Out.IsCharOrPipe()) {
      ReportError(LoadMessage(MSG_OUTPUT_IS_DEVICE));
      ReportWriteError(OutputName);
    }
    ExtractedCount++;
  }
  const bool Encrypted = (Header.Flags & FILE_ENCRYPTED) != 0;
  Pipe.ResetEntryState();
  Pipe.SetDecryption(Encrypted ? Header.UnpackVersion : 0, Password,
                     (Header.Flags & FILE_SALT) != 0 ? Header.Salt : nullptr,
                     Header.UnpackVersion >= UNPACK_VERSION_36);
  Pipe.PackedLeft = Header.PackedSize;
  Pipe.AttachFiles(&Reader, &Out);
  Pipe.DiscardOutput = Discard;
  Pipe.SkipUnpackedCrc = SkippedInSolid;

  // A damaged archive never causes a huge allocation: a broken header disables this.
  if (!Discard && !Reader.BrokenHeader &&
      ShouldPresizeOutput(Header.PackedSize, Header.UnpackedSize, uint64_t(Reader.GetLength())))
    (void)Out.SetSize(int64_t(Header.UnpackedSize));
  Out.MayDelete = !Options.KeepDamaged;
  // A large output is written by the background thread while the decoder goes on.
  if (!Discard && Header.UnpackedSize >= WRITE_BEHIND_MIN_SIZE) (void)Out.StartWriteBehind();

  if ((Header.Flags & FILE_SPLIT_BEFORE) == 0) {
    if (Header.Method == METHOD_STORED) {
      Pipe.CopyStoredData(Header.UnpackedSize);
    } else {
      const uint8_t* Decoded = nullptr;
      size_t DecodedSize = 0;
      uint32_t DecodedCrc = 0;
      if (TakeDecodedEntry(Reader.BlockStart, Header, Decoder, Pipe, Decoded, DecodedSize,
                           DecodedCrc)) {
        Pipe.DeliverDecoded(Decoded, DecodedSize, DecodedCrc);
        ReleaseDecodedEntry();
      } else {
        Decoder.SetTargetSize(int64_t(Header.UnpackedSize));
        Decoder.DecodeFile(Header.UnpackVersion, (Header.Flags & FILE_SOLID) != 0);
      }
    }
  }
  if (Reader.IsOpen()) Reader.SkipToNextBlock();
  // A failed write is asked about before the entry's result is reported.
  Out.FinishWrites();

  bool Broken = false;
  if (!SkippedInSolid && Pipe.UnpackedCrc != ~Header.DataCrc) {
    ReportError(LoadMessage(Encrypted ? MSG_CRC_FAILED_ENCRYPTED : MSG_CRC_FAILED), EntryName);
    Broken = true;
    RecordExitCode(EXIT_BAD_DATA);
  }
  if (!Discard && (!Broken || Options.KeepDamaged)) {
    if (Broken) (void)Out.Truncate();
    Out.SetTimes(&Header.ModTime, nullptr, nullptr);
    Out.Close();
    // Entries from a Unix host keep their stored permission bits.
    if (Header.HostSystem == HOST_UNIX)
      (void)WriteUnixPermissions(Out.Path, WideOrNull(Out.PathW), StoredAttributes);
    else
      (void)Out.SetAttributes(Header.Attributes);
    LastEntryExtracted = true;
  }
  Pipe.OutputFile = nullptr;
  return true;
}
