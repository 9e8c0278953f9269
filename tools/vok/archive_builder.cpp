#include "archive_builder.h"

#include "base/report.h"
#include "console.h"
#include "fs/charset.h"
#include "fs/file_attributes.h"
#include "fs/folders.h"
#include "method_choice.h"
#include "pack/archive_writer.h"
#include "pack/encryptor.h"
#include "pack/file_sink.h"
#include "platform.h"

#include <memory>

namespace {

constexpr uint8_t STORED_VERSION = 20;
// Encrypted headers use plain SHA-1 in the key derivation from this version on.
constexpr uint8_t HEADER_ENCRYPTION_VERSION = PRESERVING_ENCRYPTION_VERSION;
// Unix folder and file modes when the system gave none.
constexpr uint32_t DEFAULT_FOLDER_MODE = 0040755;
constexpr uint32_t DEFAULT_FILE_MODE = 0100644;

// Reads a file for the writer; a Ctrl-C ends the read like a failure, so that vok can stop
// between two blocks and remove what it wrote.
class InputSource : public ByteSource {
public:
  InputSource(FileObject& File, const std::string& Name) : Source(File), Shown(Name) {}
  [[nodiscard]] int64_t Read(uint8_t* Buffer, size_t Size) override {
    if (InterruptRequested()) {
      Cancelled = true;
      return -1;
    }
    return Source.Read(Buffer, Size);
  }
  [[nodiscard]] std::string ErrorText() const override { return "cannot read " + Shown; }
  bool Cancelled = false;

private:
  FileSource Source;
  std::string Shown;
};

// MS-DOS times cover 1980 to 2107; times outside are stored at the nearest end.
uint32_t ClampedDosTime(const TimeValue& Time) {
  TimeValue T = Time;
  if (!T.HasValue() || T.Year < 1980) {
    T = TimeValue();
    T.Year = 1980;
    T.Month = 1;
    T.Day = 1;
  } else if (T.Year > 2107) {
    T.Year = 2107;
    T.Month = 12;
    T.Day = 31;
    T.Hour = 23;
    T.Minute = 59;
    T.Second = 58;
  }
  return T.ToDosTime();
}

bool IsPlainAscii(const std::u16string& S) {
  for (const char16_t C : S)
    if (C < 0x20 || C > 0x7F) return false;
  return true;
}

EntryFields FieldsOf(const InputEntry& Input, NameChoice Names) {
  EntryFields F;
  F.Name = Input.StoredName;
  if (!IsPlainAscii(Input.StoredNameW) || Names == NameChoice::ENCODED_WIDE) {
    PathBuffer Oem;
    AnsiToOem(Input.StoredName.c_str(), Oem.Data(), PATH_CAPACITY);
    F.Name = Oem.Data();
    F.WideName = Input.StoredNameW;
    F.Form = Names == NameChoice::UTF8 ? NameForm::UTF8 : NameForm::ENCODED_WIDE;
  }
  F.HostSystem = NativeHostSystem();
  if (F.HostSystem == HOST_UNIX)
    F.Attributes =
        Input.Mode != 0 ? Input.Mode : (Input.Folder ? DEFAULT_FOLDER_MODE : DEFAULT_FILE_MODE);
  else
    F.Attributes = Input.Attributes;
  if (Input.Folder) F.Flags |= FILE_FOLDER;
  F.DosTime = ClampedDosTime(Input.WriteTime);
  // The extended modification time keeps the odd second and the fraction.
  F.Times[TIME_MODIFIED].Present = true;
  F.Times[TIME_MODIFIED].OddSecond = Input.WriteTime.HasValue() && (Input.WriteTime.Second & 1);
  F.Times[TIME_MODIFIED].Fraction = uint32_t(Input.WriteTime.Fraction) & 0xFFFFFF;
  F.UnpackVersion = STORED_VERSION;
  F.UnpackedSize = Input.Size;
  return F;
}

// The "ACL" and "STM" sub-blocks of the entry just written (encrypted like its data).
void AddMetadata(ArchiveWriter& Writer, const BuildSettings& Settings, const InputEntry& Input,
                 PackCipher* Cipher) {
  if (!Settings.Metadata.Security && !Settings.Metadata.Streams) return;
  EntryOptions Options;
  Options.Cipher = Cipher;
  std::vector<std::string> Skipped;
  std::string Error;
  if (!WriteEntryMetadata(Writer, Settings.Metadata, Input.DiskPath, Input.DiskPathW, Options,
                          Skipped, Error))
    Fail(EXIT_OPEN_FAILED, Error);
  for (const std::string& Name : Skipped)
    PrintError("stream not stored, its name cannot be restored: " + Name);
}

} // namespace

bool CheckMethod(const BuildSettings& Settings, std::string& Error) {
  if (Settings.Level < 0 || Settings.Level > 5) {
    Error = "the method level is 0 to 5";
    return false;
  }
  if (Settings.Metadata.Security && !Settings.Metadata.UseFixedDescriptor &&
      !CanReadFileDescriptors()) {
    Error = "files have no security descriptors here: give one with --security-file FILE";
    return false;
  }
  return true;
}

std::vector<VolumeInfo> WriteArchive(FileObject& Out, const BuildSettings& Settings) {
  std::vector<InputEntry> Inputs;
  std::string Error;
  if (!CollectInputs(Settings.Files, Settings.Tree, Inputs, Error)) Fail(EXIT_OPEN_FAILED, Error);
  uint64_t Total = 0;
  for (const InputEntry& Input : Inputs) {
    Total += Input.Size;
    if (Input.StoredName.size() >= NAME_CAPACITY || Input.StoredNameW.size() >= NAME_CAPACITY)
      Fail(EXIT_FATAL, "name too long for an archive: " + Input.StoredName);
  }

  VolumeSink Sink(Out, Settings.Volumes);
  ArchiveWriter Writer(Sink);
  Sink.Attach(Writer);
  MainFields Main;
  if (Settings.Solid) Main.Flags |= MAIN_SOLID;
  // One salt, and so one key derivation, for all data and another for all headers: each
  // derivation costs writer and reader 0x40000 hash rounds, which per entry would make an
  // archive of many small files slow to open and to extract.
  std::unique_ptr<Encryptor> DataCipher, HeaderCipher;
  if (!Settings.Password.empty()) {
    DataCipher =
        std::make_unique<Encryptor>(Settings.Password.c_str(), SaltPolicy::PER_ARCHIVE, ToWide);
    if (!DataCipher->Valid()) Fail(EXIT_FATAL, "the system's random source gave no salt");
  }
  if (Settings.EncryptHeaders && DataCipher != nullptr) {
    HeaderCipher =
        std::make_unique<Encryptor>(Settings.Password.c_str(), SaltPolicy::PER_ARCHIVE, ToWide);
    if (!HeaderCipher->Valid()) Fail(EXIT_FATAL, "the system's random source gave no salt");
    Writer.EncryptHeaders(HeaderCipher.get());
    Main.Flags |= MAIN_HAS_ENCRYPTION_VERSION;
    Main.EncryptionVersion = HEADER_ENCRYPTION_VERSION;
  }
  if (!Writer.WriteMainHeader(Main)) Fail(EXIT_WRITE_FAILED, Writer.Error());
  // The script stays readable without a password unless the headers are hidden too.
  EntryOptions CommentOptions;
  if (HeaderCipher != nullptr) CommentOptions.Cipher = DataCipher.get();
  if (Settings.HasComment &&
      !Writer.AddSubBlock(CommentFields(Settings.CommentUtf16),
                          reinterpret_cast<const uint8_t*>(Settings.Comment.data()),
                          Settings.Comment.size(), CommentOptions))
    Fail(EXIT_WRITE_FAILED, Writer.Error());

  MethodChooser Methods(Settings, Inputs);
  uint64_t Done = 0;
  bool FirstFile = true;
  for (const InputEntry& Input : Inputs) {
    EntryFields Fields = FieldsOf(Input, Settings.Names);
    if (Input.Folder) {
      if (!Writer.AddEntry(std::move(Fields), nullptr)) Fail(EXIT_WRITE_FAILED, Writer.Error());
      AddMetadata(Writer, Settings, Input, DataCipher.get());
      continue;
    }
    FileObject File;
    WidePathBuffer Wide(Input.DiskPathW.c_str());
    if (!File.Open(Input.DiskPath.c_str(), Input.DiskPathW.empty() ? nullptr : Wide.Data()))
      Fail(EXIT_OPEN_FAILED, "cannot open " + Input.DiskPath);
    if (Settings.Solid && !FirstFile) Fields.Flags |= FILE_SOLID;
    FirstFile = false;
    InputSource Source(File, Input.DiskPath);
    SampledSource Data(Source);
    EntryOptions Options;
    Options.Encoder = Methods.ForEntry(Data);
    Options.Cipher = DataCipher.get();
    Options.Progress = [&](uint64_t Read) {
      Console().ShowWork(Done + Read, Total, Input.StoredName);
    };
    if (!Writer.AddEntry(std::move(Fields), &Data, Options)) {
      if (Source.Cancelled) Fail(EXIT_CANCELLED, "cancelled");
      Fail(EXIT_FATAL, Writer.Error());
    }
    Done += Input.Size;
    File.Close();
    AddMetadata(Writer, Settings, Input, DataCipher.get());
  }
  if (!Writer.WriteEndBlock({})) Fail(EXIT_WRITE_FAILED, Writer.Error());
  Console().ClearProgress();
  return Sink.Volumes();
}
