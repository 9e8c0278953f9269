/*
 * Cuts an archive into files limited by Settings.Size, ending each with an end block and starting
 * the next with a signature and the main header. Reserve finds room for a block before it is
 * written; file data then flows from the encoder through PartOutput, which calls SplitEntry when
 * more data comes than the volume can hold. Entry headers go out as placeholders and are rewritten
 * in place once sizes and checksums are known, so their length must not change. TakeMainFields has
 * to run before the first entry, because the room in later volumes is computed from Main. Failures
 * go through Fail, which deletes finished volumes except the first.
 */
#include "pack/volume_sink.h"

#include "archive/volume_names.h"
#include "base/crc32.h"
#include "fs/file_attributes.h"
#include "fs/path.h"
#include "pack/counting_source.h"
#include "pack/encrypting_output.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint16_t LAST_VOLUME_NUMBER = 0xFFFF;

// Digits walks back to the first trailing digit: for data.part12 it stops at 9, and the five
// characters before it are compared with .part in any letter case. Fewer than five characters
// there are refused before the subtraction could wrap.
bool EndsWithPartNumber(const std::string& Stem) {
  size_t Digits = Stem.size();
  while (Digits > 0 && Stem[Digits - 1] >= '0' && Stem[Digits - 1] <= '9')
    Digits--;
  if (Digits == Stem.size() || Digits < 5) return false;
  std::string Word = Stem.substr(Digits - 5, 5);
  for (char& C : Word)
    C = char(C >= 'A' && C <= 'Z' ? C - 'A' + 'a' : C);
  return Word == ".part";
}

} // namespace

std::string FirstVolumeName(const std::string& Name, bool OldNumbering) {
  if (OldNumbering || Name.size() >= PATH_CAPACITY) return Name;
  const PathBuffer Path(Name.c_str());
  const char* Dot = ExtensionOf(Path);
  const size_t StemEnd = Dot != nullptr ? size_t(Dot - Path.Data()) : Name.size();
  const std::string Stem = Name.substr(0, StemEnd);
  if (EndsWithPartNumber(Stem)) return Name;
  return Stem + ".part1" + Name.substr(StemEnd);
}

bool ParseVolumeSize(const std::string& Text, uint64_t& Size) {
  size_t I = 0;
  uint64_t Value = 0;
  for (; I < Text.size() && Text[I] >= '0' && Text[I] <= '9'; I++) {
    // Up to this bound, Value can take another digit, even a 9, without wrapping.
    if (Value > (UINT64_MAX - 9) / 10) return false;
    Value = Value * 10 + uint64_t(Text[I] - '0');
  }
  if (I == 0 || I + 1 < Text.size()) return false;
  unsigned Shift = 0;
  if (I < Text.size()) {
    switch (Text[I]) {
    case 'k':
    case 'K':
      Shift = 10;
      break;
    case 'm':
    case 'M':
      Shift = 20;
      break;
    case 'g':
    case 'G':
      Shift = 30;
      break;
    default:
      return false;
    }
  }
  // Comparing before the shift keeps high bits from being lost. 700m passes and gives 700 << 20 =
  // 734003200; Size is written only on success.
  if (Value == 0 || Value > (UINT64_MAX >> Shift)) return false;
  Size = Value << Shift;
  return true;
}

// The entry being written: its prepared fields, where its current part's header is, and what
// its finished parts need for a late correction of their unpacked size.
struct VolumeSink::OpenEntry {
  EntryFields Fields;
  // Length of the header as sealed, fixed before it is first written.
  uint64_t HeaderBytes = 0;
  uint64_t HeaderStart = 0;
  bool Splittable = true;
  bool Encrypted = false;
  // Running CRC of the packed bytes in the current part, kept without the final complement, which
  // is taken when a header is built.
  uint32_t PartCrc = 0xFFFFFFFF;
  uint64_t PartBytes = 0;
  struct Part {
    // Index into the sink's own Finished list, equal to the volume's Number.
    size_t Volume;
    uint64_t HeaderStart;
    uint64_t PackedSize;
    uint32_t PackedCrc;
  };
  std::vector<Part> Finished;

  // The header of the current part (or of finished part Index).
  [[nodiscard]] EntryFields PartFields(bool SplitAfter, uint64_t Packed, uint32_t DataCrc,
                                       size_t Index) const {
    EntryFields F = Fields;
    if (Index > 0) F.Flags |= FILE_SPLIT_BEFORE;
    if (SplitAfter) F.Flags |= FILE_SPLIT_AFTER;
    F.PackedSize = Packed;
    F.DataCrc = DataCrc;
    return F;
  }
};

// Places the packed stream, encrypted when asked, into the volumes.
class VolumeSink::PartOutput final : public EncryptingOutput {
public:
  PartOutput(VolumeSink& Target, ArchiveWriter& Owner, OpenEntry& Open, PackCipher* DataCipher)
      : EncryptingOutput(DataCipher), Sink(Target), Writer(Owner), Entry(Open) {}

private:
  // A full volume ends the part only when more data comes: data that ends exactly at a
  // volume's end leaves the entry whole.
  [[nodiscard]] bool Deliver(const uint8_t* Data, size_t Size) override {
    // A pass either writes what fits or moves to another volume. With 100 bytes left and
    // encryption, Room becomes 96; the other 4 bytes stay unused, and the next pass splits the
    // entry.
    while (Size > 0) {
      uint64_t Room = Sink.RoomLeft(Writer);
      // Encrypted parts stay whole cipher blocks.
      if (Entry.Encrypted) Room -= Room % CIPHER_BLOCK;
      if (Room == 0) {
        // AddEntry reserved a sub-block by its unpacked size, so this is reached when the encoder
        // delivers more than that.
        if (!Entry.Splittable) return Sink.Fail("a sub-block does not fit into one volume");
        if (!Sink.SplitEntry(Writer, Entry)) return false;
        continue;
      }
      const size_t Count = size_t(std::min<uint64_t>(Size, Room));
      if (!Sink.Write(Data, Count)) return false;
      Entry.PartCrc = Crc32(Entry.PartCrc, Data, Count);
      Entry.PartBytes += Count;
      Data += Count;
      Size -= Count;
    }
    return true;
  }

  VolumeSink& Sink;
  ArchiveWriter& Writer;
  OpenEntry& Entry;
};

VolumeSink::VolumeSink(FileObject& FirstFile, const VolumeSettings& Chosen)
    : First(FirstFile), Settings(Chosen), Current(&FirstFile),
      CurrentSink(std::make_unique<FileSink>(FirstFile)) {}

VolumeSink::~VolumeSink() = default;

void VolumeSink::Attach(ArchiveWriter& Writer) {
  if (Settings.Size != 0) Writer.SplitIntoVolumes(this);
}

// Returns false so that callers can fail in one statement. A later call replaces the text, which
// is why AddEntry looks at Error before it reports a general failure.
bool VolumeSink::Fail(std::string Why) {
  Error = std::move(Why);
  // The set is of no use without the rest: the volumes already finished go, the one being
  // written goes with its file object or at the fatal exit.
  RemoveVolumes();
  return false;
}

void VolumeSink::RemoveVolumes() {
  // The first volume's file belongs to the caller and is still open, so it is left alone here.
  for (const VolumeInfo& Volume : Finished)
    if (Volume.Name != First.Path.Data()) (void)RemoveFile(Volume.Name.c_str(), nullptr);
  Finished.clear();
}

bool VolumeSink::Write(const uint8_t* Data, size_t Size) {
  if (!CurrentSink->Write(Data, Size)) return Fail(CurrentSink->ErrorText());
  return true;
}

bool VolumeSink::WriteAt(uint64_t Position, const uint8_t* Data, size_t Size) {
  if (!CurrentSink->WriteAt(Position, Data, Size)) return Fail(CurrentSink->ErrorText());
  return true;
}

uint64_t VolumeSink::End() const {
  return CurrentSink->End();
}

std::vector<VolumeInfo> VolumeSink::Volumes() const {
  std::vector<VolumeInfo> All = Finished;
  // After WriteEndBlock the current volume is already the last of Finished; comparing names keeps
  // it from being listed twice.
  if (All.empty() || All.back().Name != Current->Path.Data())
    All.push_back({Current->Path.Data(), End()});
  return All;
}

uint64_t VolumeSink::SealedSize(const ArchiveWriter& Writer, size_t Bytes) const {
  // Only blocks after the main header are sized here, and those a header cipher encrypts.
  if (Writer.HeaderCipher == nullptr) return Bytes;
  // The salt, then the header padded to whole cipher blocks: 20 bytes take SALT_SIZE + 32 with
  // blocks of 16.
  return SALT_SIZE + (Bytes + CIPHER_BLOCK - 1) / CIPHER_BLOCK * CIPHER_BLOCK;
}

uint64_t VolumeSink::EndReserve(const ArchiveWriter& Writer) const {
  EndFields Fields;
  // EndVolumeAndBeginNext and WriteEnd give the closing block the same flags, so the reserve has
  // that block's size.
  Fields.Flags = END_NEXT_VOLUME | END_VOLUME_NUMBER;
  return SealedSize(Writer, BuildEndHeader(Fields).size());
}

uint64_t VolumeSink::RoomLeft(const ArchiveWriter& Writer) const {
  const uint64_t Used = End() + EndReserve(Writer);
  // Used can exceed the limit; comparing first gives 0 instead of an unsigned wrap to a huge room.
  return Used < Settings.Size ? Settings.Size - Used : 0;
}

uint64_t VolumeSink::FreshRoom(const ArchiveWriter& Writer) const {
  const uint64_t Used = SIGNATURE_SIZE + BuildMainHeader(Main).size() + EndReserve(Writer);
  return Used < Settings.Size ? Settings.Size - Used : 0;
}

bool VolumeSink::Reserve(ArchiveWriter& Writer, uint64_t Needed, bool Movable,
                         const std::string& What) {
  // This is decided before a byte of the block is written, which keeps a header from straddling
  // two volumes.
  if (Needed <= RoomLeft(Writer)) return true;
  // Moving on helps only when a new volume has more room than this one has left.
  if (!Movable || Needed > FreshRoom(Writer))
    return Fail("the volume size " + std::to_string(Settings.Size) + " is too small for " + What +
                " (" + std::to_string(Needed) + " bytes with its volume's headers)");
  return EndVolumeAndBeginNext(Writer);
}

bool VolumeSink::TakeMainFields(ArchiveWriter& Writer, MainFields& Fields) {
  Fields.Flags |= MAIN_VOLUME;
  if (!Settings.OldNumbering) Fields.Flags |= MAIN_NEW_NUMBERING;
  // Every volume gets the same main header, so that the reader takes its headers alike.
  Main = Fields;
  // End() already counts what precedes the archive in the first file, so a long self-extractor can
  // make a size too small that would do for later volumes.
  const uint64_t Needed =
      End() + SIGNATURE_SIZE + BuildMainHeader(Main).size() + EndReserve(Writer);
  if (Needed > Settings.Size)
    return Fail("the volume size " + std::to_string(Settings.Size) +
                " is too small: the first volume needs " + std::to_string(Needed) + " bytes");
  return true;
}

bool VolumeSink::WriteEnd(ArchiveWriter& Writer, EndFields Fields) {
  Fields.Flags |= END_VOLUME_NUMBER;
  Fields.VolumeNumber = Number;
  const std::vector<uint8_t> Sealed = Writer.SealHeader(BuildEndHeader(Fields));
  return Write(Sealed.data(), Sealed.size());
}

// The end block goes out while Current is still the old file, the size is taken after it, and the
// sink moves on only once the next file exists.
bool VolumeSink::EndVolumeAndBeginNext(ArchiveWriter& Writer) {
  if (Number == LAST_VOLUME_NUMBER) return Fail("more volumes than an end block can number");
  EndFields Fields;
  Fields.Flags = END_NEXT_VOLUME;
  if (!WriteEnd(Writer, Fields)) return false;
  Finished.push_back({Current->Path.Data(), End()});

  PathBuffer Next(Current->Path);
  NextVolumeFileName(Next, Settings.OldNumbering);
  // An unchanged name means that the numbering has no successor; going on would reuse the name of
  // the volume just finished.
  if (std::strcmp(Next, Current->Path) == 0)
    return Fail(std::string("no name for the volume after ") + Current->Path.Data());
  auto File = std::make_unique<FileObject>();
  if (!File->Create(Next)) return Fail(std::string("cannot create ") + Next.Data());
  // The first volume stays open for the caller; the others are finished here.
  if (Current != &First) Current->Close();
  // This sink was built on the old file object, so it goes before the assignment to LaterFile
  // destroys that object.
  CurrentSink.reset();
  LaterFile = std::move(File);
  Current = LaterFile.get();
  CurrentSink = std::make_unique<FileSink>(*Current);
  // Number stays equal to the count of finished volumes; Part::Volume depends on that.
  Number++;

  uint8_t Signature[SIGNATURE_SIZE];
  MakeSignature(Signature);
  const std::vector<uint8_t> MainHeader = BuildMainHeader(Main);
  return Write(Signature, sizeof Signature) && Write(MainHeader.data(), MainHeader.size());
}

// Gives the current part its real size and CRC, then opens the next part in a new volume. The
// header must be rewritten before EndVolumeAndBeginNext, because WriteAt reaches only the current
// volume.
bool VolumeSink::SplitEntry(ArchiveWriter& Writer, OpenEntry& Entry) {
  const size_t Index = Entry.Finished.size();
  const std::vector<uint8_t> Sealed = Writer.SealHeader(
      BuildEntryHeader(Entry.PartFields(true, Entry.PartBytes, ~Entry.PartCrc, Index)));
  // A longer header would overwrite the first packed bytes, a shorter one would leave stale bytes
  // before them.
  if (Sealed.size() != Entry.HeaderBytes) return Fail("entry header changed size");
  if (!WriteAt(Entry.HeaderStart, Sealed.data(), Sealed.size())) return false;
  Entry.Finished.push_back({Number, Entry.HeaderStart, Entry.PartBytes, Entry.PartCrc});
  if (!EndVolumeAndBeginNext(Writer)) return false;

  Entry.HeaderStart = End();
  // Size and CRC are 0 for now; the next SplitEntry or the end of AddEntry overwrites them.
  const std::vector<uint8_t> Placeholder =
      Writer.SealHeader(BuildEntryHeader(Entry.PartFields(false, 0, 0, Index + 1)));
  if (!Write(Placeholder.data(), Placeholder.size())) return false;
  Entry.PartCrc = 0xFFFFFFFF;
  Entry.PartBytes = 0;
  return true;
}

// The parts already written say the size the entry was expected to have; an input that
// changed its size meanwhile gets the size it had.
bool VolumeSink::FixEarlierParts(ArchiveWriter& Writer, const OpenEntry& Entry) {
  for (size_t I = 0; I < Entry.Finished.size(); I++) {
    const OpenEntry::Part& Part = Entry.Finished[I];
    const std::vector<uint8_t> Sealed = Writer.SealHeader(
        BuildEntryHeader(Entry.PartFields(true, Part.PackedSize, ~Part.PackedCrc, I)));
    if (Sealed.size() != Entry.HeaderBytes) return Fail("entry header changed size");
    const std::string& Name = Finished[Part.Volume].Name;
    FileObject Reopened;
    // The first volume is still open in First, and its position is put back for the caller's
    // further use. Later volumes were closed when their successor began, so they are opened again
    // by name.
    FileObject& File = Part.Volume == 0 ? First : Reopened;
    if (Part.Volume != 0 && !File.Open(Name.c_str(), nullptr, true))
      return Fail("cannot reopen " + Name);
    const int64_t Saved = File.Tell();
    File.Seek(int64_t(Part.HeaderStart), SEEK_FROM_BEGIN);
    File.Write(Sealed.data(), uint32_t(Sealed.size()));
    File.Seek(Saved, SEEK_FROM_BEGIN);
  }
  return true;
}

bool VolumeSink::AddEntry(ArchiveWriter& Writer, EntryFields& Fields, ByteSource* Data,
                          const EntryOptions& Options, EntryEncoder& Encoder) {
  OpenEntry Entry;
  Entry.Fields = Fields;
  Entry.Encrypted = Options.Cipher != nullptr;
  const bool IsFile = Fields.Type == FILE_BLOCK;
  // A sub-block is read from one volume; the comment before the first file entry stays in the
  // first volume, where the extractor looks for it.
  Entry.Splittable = IsFile;
  const std::vector<uint8_t> Placeholder = BuildEntryHeader(Fields);
  if (Placeholder.empty()) return Fail("header too large");
  Entry.HeaderBytes = SealedSize(Writer, Placeholder.size());
  // A file entry needs room for its header and one unit of data, since the rest can be split. A
  // sub-block needs room for all of its data: 20 encrypted bytes count as 32.
  const uint64_t Unit = Entry.Encrypted ? CIPHER_BLOCK : 1;
  uint64_t DataBytes = Data == nullptr ? 0 : Unit;
  if (!IsFile)
    DataBytes = Entry.Encrypted
                    ? (Fields.UnpackedSize + CIPHER_BLOCK - 1) / CIPHER_BLOCK * CIPHER_BLOCK
                    : Fields.UnpackedSize;
  const std::string What = (IsFile ? "the header of " : "the sub-block ") + Fields.Name;
  if (!Reserve(Writer, Entry.HeaderBytes + DataBytes, IsFile || FileEntries > 0, What))
    return false;

  Entry.HeaderStart = End();
  const std::vector<uint8_t> Sealed = Writer.SealHeader(Placeholder);
  if (!Write(Sealed.data(), Sealed.size())) return false;

  CountingSource Source(Data, Options.Progress);
  PartOutput Output(*this, Writer, Entry, Options.Cipher);
  // Output can split the entry during this call and then changes HeaderStart, PartCrc and
  // PartBytes, so these are read only afterwards.
  if (!Encoder.Encode(Source, Output, (Fields.Flags & FILE_SOLID) != 0)) {
    // A failed source is reported as the cause; otherwise a text already set by the sink is kept.
    if (Source.Failed) return Fail(Source.ErrorText());
    return Error.empty() ? Fail("write failed") : false;
  }
  if (!Output.Finish()) return false;

  // Earlier parts have this size in their headers; it is kept to tell whether they need
  // correcting.
  const uint64_t Expected = Entry.Fields.UnpackedSize;
  if (!Fields.SizeNotRecorded) Entry.Fields.UnpackedSize = Source.Count;
  // ForceLarge settled the header's layout before any data was read. If the real size calls for
  // the other layout, the header cannot be rewritten in its place.
  if (NeedsLargeSizes(Entry.Fields) != Fields.ForceLarge)
    return Fail("entry grew past 4 GiB while it was archived");
  // The last part carries the CRC of the source data, whereas SplitEntry gives earlier parts the
  // CRC of their packed bytes.
  const std::vector<uint8_t> Final = Writer.SealHeader(BuildEntryHeader(
      Entry.PartFields(false, Entry.PartBytes, ~Source.Crc, Entry.Finished.size())));
  if (Final.size() != Entry.HeaderBytes) return Fail("entry header changed size");
  if (!WriteAt(Entry.HeaderStart, Final.data(), Final.size())) return false;
  if (Entry.Fields.UnpackedSize != Expected && !FixEarlierParts(Writer, Entry)) return false;
  // From now on sub-blocks and the blocks of MakeRoom may move to a later volume.
  if (IsFile) FileEntries++;
  return true;
}

bool VolumeSink::MakeRoom(ArchiveWriter& Writer, size_t HeaderBytes, uint64_t DataBytes) {
  // Only the header grows by sealing; DataBytes must already be the stored size.
  return Reserve(Writer, SealedSize(Writer, HeaderBytes) + DataBytes, FileEntries > 0,
                 "a block of " + std::to_string(HeaderBytes + DataBytes) + " bytes");
}

bool VolumeSink::WriteEndBlock(ArchiveWriter& Writer, const EndFields& Fields) {
  EndFields Last = Fields;
  Last.Flags = uint16_t((Last.Flags & ~END_NEXT_VOLUME) | END_VOLUME_NUMBER);
  // Only an end block larger than the one every volume has room for can need another volume.
  const uint64_t Needed = SealedSize(Writer, BuildEndHeader(Last).size());
  // The old volume is closed with an ordinary end block, which fits its reserve, and the larger
  // block goes into the new volume.
  if (End() + Needed > Settings.Size && !EndVolumeAndBeginNext(Writer)) return false;
  if (!WriteEnd(Writer, Last)) return false;
  // Recorded after WriteEnd, so that the size includes the end block.
  Finished.push_back({Current->Path.Data(), End()});
  if (Current != &First) Current->Close();
  return true;
}
