/*
 * Builds an archive in a sink as a signature and main header, then entries and other blocks, then
 * an end block. An entry's header goes out with provisional sizes and CRC, its data streams from a
 * counting source through an encoder and optional cipher into the sink, and the header is then
 * overwritten with the measured values. The main header has to come first, because later headers
 * are encrypted only once it is out. When Split is set, it takes over entries and the end block. A
 * failure returns false with ErrorText set and leaves the bytes already appended in the sink.
 */
#include "pack/archive_writer.h"

#include "base/crc32.h"
#include "pack/counting_source.h"
#include "pack/encrypting_output.h"
#include "pack/volume_sink.h"

#include <cstring>

namespace {

constexpr size_t COPY_BLOCK = 65536;
// Entries expected at least this large get the 64-bit size halves from the start, so that
// a compressed stream that grows a little past 4 GiB still fits its header.
constexpr uint64_t LARGE_SIZE_MARGIN = 0xF0000000;

// Appends the packed stream, encrypted when asked, and counts what it appended.
class DataOutput final : public EncryptingOutput {
public:
  DataOutput(ArchiveSink& Target, PackCipher* DataCipher)
      : EncryptingOutput(DataCipher), Sink(Target) {}

  uint64_t Count = 0;

private:
  [[nodiscard]] bool Deliver(const uint8_t* Data, size_t Size) override {
    Count += Size;
    return Sink.Write(Data, Size);
  }

  ArchiveSink& Sink;
};

} // namespace

uint8_t StoredEncoder::Method() const {
  return METHOD_STORED;
}
uint8_t StoredEncoder::UnpackVersion() const {
  return 20;
}

// Empty input succeeds without output. A false return does not tell a failed read from a failed
// write; AddEntry finds out from Source.Failed.
bool StoredEncoder::Encode(ByteSource& In, PackedOutput& Out, bool /*Solid*/) {
  std::vector<uint8_t> Buffer(COPY_BLOCK);
  for (;;) {
    const int64_t Got = In.Read(Buffer.data(), Buffer.size());
    if (Got < 0) return false;
    if (Got == 0) return true;
    if (!Out.WritePacked(Buffer.data(), size_t(Got))) return false;
  }
}

bool ArchiveWriter::Fail(std::string Why) {
  ErrorText = std::move(Why);
  return false;
}

// The sealed form is the salt, then the header padded with zeros to whole cipher blocks; with a
// 16-byte block, a 33-byte header would take 48 bytes after the salt. The size depends only on the
// header's length, so an entry header sealed again under another salt still fits its old place.
std::vector<uint8_t> ArchiveWriter::SealHeader(const std::vector<uint8_t>& Header) {
  if (HeaderCipher == nullptr || !MainWritten) return Header;
  std::vector<uint8_t> Sealed(SALT_SIZE);
  HeaderCipher->MakeSalt(Sealed.data());
  HeaderCipher->Begin(Sealed.data(), PreserveHeaderInput);
  Sealed.insert(Sealed.end(), Header.begin(), Header.end());
  Sealed.resize(SALT_SIZE + (Header.size() + CIPHER_BLOCK - 1) / CIPHER_BLOCK * CIPHER_BLOCK, 0);
  HeaderCipher->EncryptBlocks(Sealed.data() + SALT_SIZE, Sealed.size() - SALT_SIZE);
  return Sealed;
}

bool ArchiveWriter::EmitHeader(const std::vector<uint8_t>& Header) {
  // An empty vector is how a header that could not be built arrives here.
  if (Header.empty()) return Fail("header too large");
  const std::vector<uint8_t> Sealed = SealHeader(Header);
  if (!Sink.Write(Sealed.data(), Sealed.size())) return Fail(Sink.ErrorText());
  return true;
}

bool ArchiveWriter::WriteMainHeader(const MainFields& Fields) {
  MainFields Main = Fields;
  if (HeaderCipher != nullptr) Main.Flags |= MAIN_HEADERS_ENCRYPTED;
  if (Split != nullptr && !Split->TakeMainFields(*this, Main)) return Fail(Sink.ErrorText());
  PreserveHeaderInput = (Main.Flags & MAIN_HAS_ENCRYPTION_VERSION) != 0 &&
                        (Main.Flags & MAIN_OLD_COMMENT) == 0 &&
                        Main.EncryptionVersion >= PRESERVING_ENCRYPTION_VERSION;
  uint8_t Signature[SIGNATURE_SIZE];
  MakeSignature(Signature);
  if (!Sink.Write(Signature, sizeof Signature)) return Fail(Sink.ErrorText());
  // Cleared first so that SealHeader leaves the main header plain, even if this writer has written
  // one before: its flags are what announce encrypted headers.
  MainWritten = false;
  if (!EmitHeader(BuildMainHeader(Main))) return false;
  MainWritten = true;
  return true;
}

bool ArchiveWriter::AddEntry(EntryFields Fields, ByteSource* Data, const EntryOptions& Options) {
  StoredEncoder Stored;
  EntryEncoder& Encoder = Options.Encoder != nullptr ? *Options.Encoder : Stored;
  Fields.Method = Encoder.Method();
  // A given encoder dictates the version. Without one, the caller's nonzero version stays and 0
  // becomes 20.
  if (Options.Encoder != nullptr || Fields.UnpackVersion == 0)
    Fields.UnpackVersion = Encoder.UnpackVersion();
  // An expected 3.8 GiB is above the 3.75 GiB margin and gets the large form at once; 3 GiB does
  // not, and fails below if its sizes come to need it.
  if (Fields.UnpackedSize >= LARGE_SIZE_MARGIN) Fields.ForceLarge = true;
  if (Options.Cipher != nullptr) {
    Fields.Flags |= FILE_ENCRYPTED;
    // Data of versions below 29 is never decrypted.
    if (Fields.UnpackVersion < UNPACK_VERSION_29) Fields.UnpackVersion = UNPACK_VERSION_29;
    if (!Fields.HasSalt) {
      Options.Cipher->MakeSalt(Fields.Salt.data());
      Fields.HasSalt = true;
    }
    // Begin needs the final salt and version, so both are settled above; the same salt goes into
    // both builds of the header.
    Options.Cipher->Begin(Fields.Salt.data(), Fields.UnpackVersion >= UNPACK_VERSION_36);
  }
  const bool Large = NeedsLargeSizes(Fields);
  Fields.ForceLarge = Large;
  if (Split != nullptr)
    return Split->AddEntry(*this, Fields, Data, Options, Encoder) || Fail(Sink.ErrorText());

  const uint64_t HeaderStart = Sink.End();
  const std::vector<uint8_t> Placeholder = BuildEntryHeader(Fields);
  if (!EmitHeader(Placeholder)) return false;
  const uint64_t HeaderEnd = Sink.End();

  CountingSource Source(Data, Options.Progress);
  DataOutput Output(Sink, Options.Cipher);
  if (!Encoder.Encode(Source, Output, (Fields.Flags & FILE_SOLID) != 0)) {
    if (Source.Failed) return Fail(Source.ErrorText());
    return Fail(Sink.ErrorText());
  }
  // Finish precedes the reading of Count, so that bytes it still delivers enter PackedSize.
  if (!Output.Finish()) return Fail(Sink.ErrorText());

  Fields.PackedSize = Output.Count;
  if (!Fields.SizeNotRecorded) Fields.UnpackedSize = Source.Count;
  Fields.DataCrc = ~Source.Crc;
  // The 64-bit halves would lengthen the header and overwrite the start of the data, so a changed
  // need for them ends in failure.
  if (NeedsLargeSizes(Fields) != Large) return Fail("entry grew past 4 GiB while it was archived");
  const std::vector<uint8_t> Sealed = SealHeader(BuildEntryHeader(Fields));
  if (Sealed.size() != HeaderEnd - HeaderStart) return Fail("entry header changed size");
  if (!Sink.WriteAt(HeaderStart, Sealed.data(), Sealed.size())) return Fail(Sink.ErrorText());
  return true;
}

bool ArchiveWriter::AddSubBlock(EntryFields Fields, const uint8_t* Data, size_t Size,
                                const EntryOptions& Options) {
  Fields.Type = SUB_BLOCK;
  Fields.UnpackedSize = Size;
  MemorySource Source(Data, Size);
  return AddEntry(std::move(Fields), &Source, Options);
}

bool ArchiveWriter::AddOtherBlock(const OtherBlockFields& Fields, const uint8_t* Data) {
  const std::vector<uint8_t> Header = BuildOtherBlock(Fields);
  // Room is requested for header and data together, before either is written.
  if (Split != nullptr && !Split->MakeRoom(*this, Header.size(), Fields.DataSize))
    return Fail(Sink.ErrorText());
  if (!EmitHeader(Header)) return false;
  if (Fields.DataSize != 0 && !Sink.Write(Data, Fields.DataSize)) return Fail(Sink.ErrorText());
  return true;
}

bool ArchiveWriter::WriteEndBlock(const EndFields& Fields) {
  if (Split != nullptr) return Split->WriteEndBlock(*this, Fields) || Fail(Sink.ErrorText());
  return EmitHeader(BuildEndHeader(Fields));
}

EntryFields CommentFields(bool Utf16) {
  EntryFields Fields;
  Fields.Type = SUB_BLOCK;
  Fields.Name = SUB_COMMENT;
  Fields.Attributes = Utf16 ? 1 : 0;
  return Fields;
}
