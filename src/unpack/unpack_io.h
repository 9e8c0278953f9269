#pragma once
// The two ends the Unpacker talks to: where packed bytes come from and where unpacked bytes go.
// extract/ implements it with the DataPipe (archive data area, volumes, decryption, output file,
// CRC); tests and the archiver's self-check implement it over memory buffers.
//
// The Unpacker never owns its UnpackIo and never deletes it through this interface.

#include <cstddef>
#include <cstdint>

class UnpackIo {
public:
  // Reads up to Count packed bytes into Data. Returns the number of bytes stored, 0 when the
  // entry's packed data is exhausted and -1 when it cannot be read (a missing volume, for
  // instance). A short count is allowed even when more data follows: the Unpacker asks again
  // (for the rest, rounded down to 16) until its request is met or it gets 0 or -1.
  //
  // The decoder asks for multiples of 16 bytes so that a decrypting implementation can work in
  // place: Data always has room for Count bytes, and Count is rounded down to 16 by the caller.
  [[nodiscard]] virtual int32_t ReadPacked(uint8_t* Data, int32_t Count) = 0;

  // Takes Count unpacked bytes of the current entry, in order. The Unpacker already limits what
  // it passes to the entry's unpacked size, except for filtered blocks, which it passes whole.
  virtual void WriteUnpacked(const uint8_t* Data, size_t Count) = 0;

protected:
  UnpackIo() = default;
  UnpackIo(const UnpackIo&) = default;
  UnpackIo& operator=(const UnpackIo&) = default;
  ~UnpackIo() = default;
};
