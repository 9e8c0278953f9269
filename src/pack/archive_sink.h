#pragma once
// Where the archive writer puts its bytes. Headers are written first with placeholder sizes
// and CRC and rewritten in place once the entry's data has gone through, so a sink must be
// able to write at an earlier position without moving its end.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class ArchiveSink {
public:
  virtual ~ArchiveSink() = default;
  // Appends at the end. False on failure, with ErrorText saying why.
  [[nodiscard]] virtual bool Write(const uint8_t* Data, size_t Size) = 0;
  // Overwrites bytes written before; Position + Size never passes the end.
  [[nodiscard]] virtual bool WriteAt(uint64_t Position, const uint8_t* Data, size_t Size) = 0;
  // The number of bytes written so far, plus any offset the sink started at.
  [[nodiscard]] virtual uint64_t End() const = 0;
  [[nodiscard]] virtual std::string ErrorText() const { return "write failed"; }
};

// Collects the archive in memory (tests, and the self-extractor joiner).
class MemorySink : public ArchiveSink {
public:
  [[nodiscard]] bool Write(const uint8_t* Data, size_t Size) override {
    Bytes.insert(Bytes.end(), Data, Data + Size);
    return true;
  }
  [[nodiscard]] bool WriteAt(uint64_t Position, const uint8_t* Data, size_t Size) override {
    if (Position > Bytes.size() || Size > Bytes.size() - Position) return false;
    std::copy(Data, Data + Size, Bytes.begin() + std::ptrdiff_t(Position));
    return true;
  }
  [[nodiscard]] uint64_t End() const override { return Bytes.size(); }

  std::vector<uint8_t> Bytes;
};
