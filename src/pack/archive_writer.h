#pragma once
// Writes an archive block by block: the signature and main header, file and folder entries,
// named sub-blocks, blocks the reader skips, and the end block. Entry data is streamed from a
// ByteSource through an encoder (stored unless one is given) and an optional cipher; each
// entry's header is written first with placeholder sizes and CRC and rewritten once the data
// is through. With a header cipher every block after the main header is encrypted.

#include "pack/archive_sink.h"
#include "pack/byte_source.h"
#include "pack/entry_encoder.h"
#include "pack/header_writer.h"
#include "pack/pack_cipher.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class VolumeSink;

struct EntryOptions {
  // Null: the data is stored.
  EntryEncoder* Encoder = nullptr;
  // Null: not encrypted. Otherwise the entry gets FILE_ENCRYPTED and a salt (the given one when
  // the fields have one), and its data area is padded to whole cipher blocks.
  PackCipher* Cipher = nullptr;
  // Called with the unpacked bytes read so far.
  std::function<void(uint64_t)> Progress;
};

class ArchiveWriter {
public:
  explicit ArchiveWriter(ArchiveSink& Target) : Sink(Target) {}

  // Encrypts every block after the main header with Cipher; the main header then says so.
  void EncryptHeaders(PackCipher* Cipher) { HeaderCipher = Cipher; }
  // Splits the archive into the volumes of Volumes, which is also the sink this writer
  // writes into (pack/volume_sink.h). Call it before the main header.
  void SplitIntoVolumes(VolumeSink* Volumes) { Split = Volumes; }

  // The signature and the main header. With a header cipher MAIN_HEADERS_ENCRYPTED is added.
  [[nodiscard]] bool WriteMainHeader(const MainFields& Fields);
  // A file or folder entry (FILE_BLOCK) or a sub-block (SUB_BLOCK). Fields.UnpackedSize is the
  // expected size (it decides whether the 64-bit halves are written); the sizes, the data CRC
  // and, with an encoder, the method and version are filled in from the data. Data may be null
  // (a folder, an empty file).
  [[nodiscard]] bool AddEntry(EntryFields Fields, ByteSource* Data,
                              const EntryOptions& Options = {});
  // A sub-block whose data area holds Size bytes of Data.
  [[nodiscard]] bool AddSubBlock(EntryFields Fields, const uint8_t* Data, size_t Size,
                                 const EntryOptions& Options = {});
  // A block the reader does not decode, followed by its data area (Fields.DataSize bytes).
  [[nodiscard]] bool AddOtherBlock(const OtherBlockFields& Fields, const uint8_t* Data = nullptr);
  [[nodiscard]] bool WriteEndBlock(const EndFields& Fields);

  // Why the last call failed.
  [[nodiscard]] const std::string& Error() const { return ErrorText; }
  [[nodiscard]] uint64_t Position() const { return Sink.End(); }

private:
  // The volume sink places entries and headers itself, sealed as this writer seals them.
  friend class VolumeSink;

  [[nodiscard]] bool EmitHeader(const std::vector<uint8_t>& Header);
  [[nodiscard]] std::vector<uint8_t> SealHeader(const std::vector<uint8_t>& Header);
  [[nodiscard]] bool Fail(std::string Why);

  ArchiveSink& Sink;
  PackCipher* HeaderCipher = nullptr;
  bool PreserveHeaderInput = false;
  bool MainWritten = false;
  VolumeSink* Split = nullptr;
  std::string ErrorText;
};

// The comment sub-block ("CMT") of a script text; Utf16 stores it as UTF-16 (attribute bit 0).
[[nodiscard]] EntryFields CommentFields(bool Utf16);
