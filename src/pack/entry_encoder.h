#pragma once
// How an entry's unpacked bytes become its packed data area. The archive writer stores data
// itself; a compressor plugs in here and names its method and the unpack version it needs.

#include "pack/byte_source.h"

#include <cstddef>
#include <cstdint>

class PackedOutput {
public:
  virtual ~PackedOutput() = default;
  // False when the archive cannot be written; the encoder then stops and returns false.
  [[nodiscard]] virtual bool WritePacked(const uint8_t* Data, size_t Size) = 0;
};

class EntryEncoder {
public:
  virtual ~EntryEncoder() = default;
  // METHOD_STORED (0x30) to METHOD_BEST (0x35).
  [[nodiscard]] virtual uint8_t Method() const = 0;
  // The version the decoder needs (29 or 36 for compressed data).
  [[nodiscard]] virtual uint8_t UnpackVersion() const = 0;
  // Reads In to its end and writes the packed stream to Out. Solid: the entry continues the
  // state of the previous one. False on a read or write failure.
  [[nodiscard]] virtual bool Encode(ByteSource& In, PackedOutput& Out, bool Solid) = 0;
};

// Copies the bytes as they are.
class StoredEncoder : public EntryEncoder {
public:
  [[nodiscard]] uint8_t Method() const override;
  [[nodiscard]] uint8_t UnpackVersion() const override;
  [[nodiscard]] bool Encode(ByteSource& In, PackedOutput& Out, bool Solid) override;
};
