// The filter layer as the decoder drives it: records (in the form the LZ stream carries them)
// define and queue filters, bytes are produced into the 4 MB window, and flushes run the
// filters whose blocks are complete. The input is a list of steps:
//   0 record: first byte, length fields, body     1 literals: count - 1, then the bytes
//   2 flush                                       3 match: distance - 1, length / 4 (16 bits)
//   4 a new non-solid entry (the filters are cleared)
// Production flushes whenever the decoder's main loop would.
#include "fuzz_support.h"
#include "unpack/codec_tables.h"
#include "unpack/filter_set.h"
#include "unpack/lz_window.h"
#include "unpack/unpacker.h"

#include <cstring>

namespace {

class WindowHost final : public FilterHost {
public:
  WindowHost() { Window.Allocate(); }
  [[nodiscard]] bool RefillInput() override { return false; }
  [[nodiscard]] int32_t InputEnd() const override { return 0; }
  void WriteWindowArea(uint32_t Start, uint32_t End) override {
    if (Start <= End) {
      Count(End - Start);
    } else {
      Count(WINDOW_SIZE - Start);
      Count(End);
    }
  }
  void WriteFilteredBlock(const uint8_t* Data, uint32_t Size) override {
    if (Size != 0) FuzzCheck(Data != nullptr, "a filtered block without data");
    Count(Size);
  }
  [[nodiscard]] uint64_t WrittenSize() const override { return Written; }

  void Produce(FilterSet& Set, uint8_t Byte) {
    if (FlushedPos != WindowPos && ((FlushedPos - WindowPos) & WINDOW_MASK) < FLUSH_MARGIN)
      Flush(Set);
    Window.Data[WindowPos] = Byte;
    WindowPos = (WindowPos + 1) & WINDOW_MASK;
  }
  void Flush(FilterSet& Set) { Set.FlushWindow(Window.Data, WindowPos, FlushedPos, *this); }
  [[nodiscard]] bool Full() const { return Written >= FUZZ_MAX_OUTPUT; }

  LzWindow Window; // the decoder's own window, zeroed
  uint32_t WindowPos = 0;
  uint32_t FlushedPos = 0;
  uint64_t Written = 0;

private:
  void Count(uint64_t Size) { Written += Size; }
};

// Reads the steps; false once the input is used up or a record fails (the entry ends).
class StepReader {
public:
  explicit StepReader(const ByteVector& Steps) : In(Steps) {}
  [[nodiscard]] bool More() const { return Pos < In.size(); }
  [[nodiscard]] uint32_t Next() { return Pos < In.size() ? In[Pos++] : 0; }
  // N bytes as a block of their own; false when fewer are left.
  [[nodiscard]] bool Take(size_t N, ByteVector& Out) {
    if (In.size() - Pos < N) return false;
    Out.assign(In.begin() + std::ptrdiff_t(Pos), In.begin() + std::ptrdiff_t(Pos + N));
    Out.shrink_to_fit();
    Pos += N;
    return true;
  }

private:
  const ByteVector& In;
  size_t Pos = 0;
};

bool RunStep(StepReader& Steps, FilterSet& Set, WindowHost& Host) {
  switch (Steps.Next() % 5) {
  case 0: {
    const uint8_t First = uint8_t(Steps.Next());
    uint32_t Length = (First & FILTER_RECORD_SIZE_MASK) + 1u;
    if (Length == 7) {
      Length = Steps.Next() + 7;
    } else if (Length == 8) {
      Length = Steps.Next() << 8;
      Length |= Steps.Next();
    }
    ByteVector Body;
    return Steps.Take(Length, Body) &&
           Set.AddFilter(First, Body.data(), Length, Host.WindowPos, Host.FlushedPos);
  }
  case 1: {
    ByteVector Literals;
    if (!Steps.Take(Steps.Next() + 1, Literals)) return false;
    for (const uint8_t Byte : Literals)
      Host.Produce(Set, Byte);
    return true;
  }
  case 2:
    Host.Flush(Set);
    return true;
  case 3: {
    const uint32_t Distance = Steps.Next() + 1;
    uint32_t Length = Steps.Next() << 8;
    Length = (Length | Steps.Next()) * 4;
    for (uint32_t I = 0; I < Length; I++)
      Host.Produce(Set, Host.Window.Data[(Host.WindowPos - Distance) & WINDOW_MASK]);
    return true;
  }
  default:
    Host.Flush(Set);
    Set.ClearFilters();
    Host.WindowPos = Host.FlushedPos = 0;
    return true;
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  BeginFuzzInput();
  FuzzInput In;
  if (!SplitInput(Data, Size, 0, 1, In)) return 0;
  FilterSet Set;
  WindowHost Host;
  StepReader Steps(In.Data);
  while (Steps.More() && !Host.Full() && RunStep(Steps, Set, Host)) {
  }
  Host.Flush(Set);
  return 0;
}
