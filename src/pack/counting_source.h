#pragma once
// The entry source both writers read through: the single-file writer and the volume splitter.

#include "base/crc32.h"
#include "pack/byte_source.h"

#include <cstdint>
#include <functional>
#include <string>

// Reads the entry's bytes, keeping their count and CRC-32.
class CountingSource : public ByteSource {
public:
  CountingSource(ByteSource* Source, const std::function<void(uint64_t)>& OnProgress)
      : Inner(Source), Progress(OnProgress) {}
  [[nodiscard]] int64_t Read(uint8_t* Buffer, size_t Size) override {
    if (Inner == nullptr) return 0;
    const int64_t Got = Inner->Read(Buffer, Size);
    if (Got < 0) Failed = true;
    if (Got > 0) {
      Crc = Crc32(Crc, Buffer, size_t(Got));
      Count += uint64_t(Got);
      if (Progress) Progress(Count);
    }
    return Got;
  }
  [[nodiscard]] std::string ErrorText() const override {
    return Inner != nullptr ? Inner->ErrorText() : std::string();
  }

  uint32_t Crc = 0xFFFFFFFF;
  uint64_t Count = 0;
  bool Failed = false;

private:
  ByteSource* Inner;
  const std::function<void(uint64_t)>& Progress;
};
