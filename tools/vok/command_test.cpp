/*
 * Checks an archive by decoding its file entries with the output thrown away and comparing CRCs.
 * CommandTest walks the block headers and crosses into later volumes, while TestEntry points the
 * shared pipe at one entry's packed data and runs the decoder or the plain copy. One DataPipe and
 * one Unpacker serve the whole run, because a solid entry continues from the decoder state of the
 * one before; entries must therefore be decoded in archive order. A damaged entry is reported and
 * recorded in the exit code, and testing goes on.
 */
#include "archive_open.h"
#include "base/report.h"
#include "base/secure_wipe.h"
#include "commands.h"
#include "console.h"
#include "extract/data_pipe.h"
#include "extract/volume_switch.h"
#include "options.h"
#include "unpack/unpacker.h"

#include <memory>

namespace {

constexpr char TEST_COMMAND = 'T';

// Decodes the entry just read without writing it; true when its CRC matches.
bool TestEntry(ArchiveReader& Reader, DataPipe& Pipe, Unpacker& Decoder, const char* Password,
               const std::string& Name) {
  const EntryHeader& H = Reader.FileHeader;
  const bool Encrypted = (H.Flags & FILE_ENCRYPTED) != 0;
  // The packed data ends where the next block starts, so its beginning is found by counting back:
  // a next block at 5000 and 1200 packed bytes give 3800.
  Reader.Seek(Reader.NextBlockStart - int64_t(H.PackedSize), SEEK_FROM_BEGIN);
  Pipe.ResetEntryState();
  // Version 0 stands for data that is not encrypted, and a null salt for an entry without one.
  Pipe.SetDecryption(Encrypted ? H.UnpackVersion : 0, Password,
                     (H.Flags & FILE_SALT) != 0 ? H.Salt : nullptr,
                     H.UnpackVersion >= UNPACK_VERSION_36);
  Pipe.PackedLeft = H.PackedSize;
  Pipe.ContinuesInNextVolume = (H.Flags & FILE_SPLIT_AFTER) != 0;
  Pipe.VolumeSwitchFailed = false;
  Pipe.AttachFiles(&Reader, nullptr);
  Pipe.DiscardOutput = true;
  // The CRC is the only result of a test, so it must be computed although the data is dropped.
  Pipe.SkipUnpackedCrc = false;
  if (H.Method == METHOD_STORED) {
    Pipe.CopyStoredData(H.UnpackedSize);
  } else {
    Decoder.SetTargetSize(int64_t(H.UnpackedSize));
    Decoder.DecodeFile(H.UnpackVersion, (H.Flags & FILE_SOLID) != 0);
  }
  // The pipe holds the CRC before its final inversion, so the header's value is inverted to
  // compare: 0x00000000 in the header matches 0xFFFFFFFF here.
  if (Pipe.UnpackedCrc == ~H.DataCrc) return true;
  ReportError(LoadMessage(Encrypted ? MSG_CRC_FAILED_ENCRYPTED : MSG_CRC_FAILED), Name.c_str());
  RecordExitCode(EXIT_BAD_DATA);
  return false;
}

} // namespace

int CommandTest(const std::vector<Argument>& List) {
  ArgReader Args("t", List);
  ArchiveOptions Options;
  Options.AskHeaderPassword = AskPasswordOnTerminal;
  std::vector<Argument> Positional;
  while (Args.More()) {
    if (!Args.AtOption()) {
      Positional.push_back(Args.Take());
      continue;
    }
    const std::string Name = Args.OptionName({"-p"});
    if (Name == "--help" || Name == "-h") return PrintHelp("t") ? 0 : 2;
    if (Name == "-p") {
      std::string Password = Args.PasswordValue(false);
      (void)Options.Password.Assign(Password.c_str());
      // Wipes the plain copy once Options holds the password, since freeing a string does not
      // clear its memory.
      SecureWipe(Password.data(), Password.size());
    } else if (Name == "-q") {
      Console().Quiet = true;
    } else {
      Args.Error("unknown option " + Name);
    }
  }
  if (Positional.size() != 1)
    Args.Error(Positional.empty() ? "missing ARCHIVE" : "one ARCHIVE only");

  ArchiveReader Reader(&Options);
  OpenArchive(Reader, Positional[0]);
  auto Pipe = std::make_unique<DataPipe>();
  Pipe->CommandLetter = TEST_COMMAND;
  Pipe->ProgressTotal = uint64_t(Reader.GetLength());
  auto Decoder = std::make_unique<Unpacker>(Pipe.get());
  Decoder->Init();
  // Starts as the password from the command line. One typed at the prompt below stays here and
  // serves the later encrypted entries too.
  PasswordBuffer Password;
  (void)Password.Assign(Options.Password);

  unsigned Tested = 0, Damaged = 0;
  for (;;) {
    if (!Reader.IsOpen() || Reader.ReadBlockHeader() == 0) {
      // The entry before goes on in the next volume.
      if (!Reader.IsOpen() || !Pipe->ContinuesInNextVolume ||
          !SwitchToNextVolume(Reader, nullptr, TEST_COMMAND))
        break;
    }
    if (Reader.CurrentBlockType == END_BLOCK) {
      if ((Reader.EndBlock.EndFlags & END_NEXT_VOLUME) == 0 ||
          !SwitchToNextVolume(Reader, nullptr, TEST_COMMAND))
        break;
      // Returns to the start of the block the reader now stands on, so that the next round reads
      // its header afresh.
      Reader.Seek(Reader.BlockStart, SEEK_FROM_BEGIN);
      continue;
    }
    // A part continued from an earlier volume is no new entry: its data was consumed through the
    // pipe when the first part was tested.
    if (Reader.CurrentBlockType == FILE_BLOCK && !Reader.IsFolderEntry() &&
        !Reader.IsLabelEntry() && (Reader.FileHeader.Flags & FILE_SPLIT_BEFORE) == 0) {
      const std::string Name = DisplayName(Reader.FileHeader);
      if ((Reader.FileHeader.Flags & FILE_ENCRYPTED) != 0 && Password.Empty() &&
          !AskPasswordOnTerminal(Name.c_str(), Password))
        Fail(EXIT_WARNING, "cannot test " + Name + " without its password");
      Tested++;
      if (TestEntry(Reader, *Pipe, *Decoder, Password, Name)) {
        if (!Console().Quiet) PrintLine("OK      " + Name);
      } else {
        Damaged++;
      }
      if (Pipe->VolumeSwitchFailed) break;
    }
    // The reader can be closed by now, and then there is no block to skip; the next round ends the
    // loop.
    if (Reader.IsOpen()) Reader.SkipToNextBlock();
  }
  Console().ClearProgress();
  if (!Console().Quiet)
    PrintLine(Damaged == 0 ? "All " + std::to_string(Tested) + " files are intact."
                           : std::to_string(Damaged) + " of " + std::to_string(Tested) +
                                 " files are damaged.");
  return FinishRun();
}
