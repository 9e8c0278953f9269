#pragma once
// Where the archive writer takes an entry's unpacked bytes from.

#include <cstddef>
#include <cstdint>
#include <string>

class ByteSource {
public:
  virtual ~ByteSource() = default;
  // Up to Size bytes into Buffer; 0 at the end, -1 on failure (ErrorText says why).
  [[nodiscard]] virtual int64_t Read(uint8_t* Buffer, size_t Size) = 0;
  [[nodiscard]] virtual std::string ErrorText() const { return "read failed"; }
};

// A span of memory.
class MemorySource : public ByteSource {
public:
  MemorySource(const uint8_t* Bytes, size_t Size) : Data(Bytes), Left(Size) {}
  [[nodiscard]] int64_t Read(uint8_t* Buffer, size_t Size) override {
    const size_t N = Size < Left ? Size : Left;
    for (size_t I = 0; I < N; I++)
      Buffer[I] = Data[I];
    Data += N;
    Left -= N;
    return int64_t(N);
  }

private:
  const uint8_t* Data;
  size_t Left;
};
