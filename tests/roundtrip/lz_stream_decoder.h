#pragma once
// Decodes the entries of one packed stream in order with one Unpacker, as an extraction does.

#include "unit/unpack/lz_test_stream.h"
#include "unpack/unpacker.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

class StreamDecoder {
public:
  explicit StreamDecoder(size_t Chunk = SIZE_MAX)
      : Io({}, Chunk), Unpack(std::make_unique<Unpacker>(&Io)) {
    Unpack->Init();
  }
  // One entry of Size bytes; Solid is its header's solid flag.
  std::vector<uint8_t> Decode(const std::vector<uint8_t>& Packed, size_t Size, bool Solid) {
    Io.Next(Packed);
    Unpack->SetTargetSize(static_cast<int64_t>(Size));
    Unpack->DecodeFile(29, Solid);
    EXPECT_EQ(Unpack->GetLastEnd(), UNPACK_END_OF_ENTRY);
    return Io.Output;
  }
  MemoryIo Io;
  std::unique_ptr<Unpacker> Unpack;
};
