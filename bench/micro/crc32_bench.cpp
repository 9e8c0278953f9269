// CRC-32: the dispatching entry (carry-less multiply where the processor has it), the
// portable slicing-by-8 path and the byte-wise reference, against memcpy of the same size.

#include "base/crc32.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

// The generator's seed is fixed, so one size yields the same bytes in each run and in each
// benchmark, and figures can be compared.
std::vector<uint8_t> RandomBytes(size_t Size) {
  std::vector<uint8_t> Data(Size);
  std::mt19937 Random(1);
  for (auto& B : Data)
    B = uint8_t(Random());
  return Data;
}

void Memcpy(benchmark::State& State) {
  const size_t Size = size_t(State.range(0));
  const std::vector<uint8_t> Source = RandomBytes(Size);
  std::vector<uint8_t> Dest(Size);
  for (auto _ : State) {
    std::memcpy(Dest.data(), Source.data(), Size);
    // Passing out the pointer and then clobbering memory makes the copied bytes count as used;
    // otherwise the compiler could drop the memcpy.
    benchmark::DoNotOptimize(Dest.data());
    benchmark::ClobberMemory();
  }
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(Size));
}

template <uint32_t (*Function)(uint32_t, const void*, size_t)> void Crc(benchmark::State& State) {
  const size_t Size = size_t(State.range(0));
  const std::vector<uint8_t> Data = RandomBytes(Size);
  for (auto _ : State)
    benchmark::DoNotOptimize(Function(0xFFFFFFFFu, Data.data(), Size));
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(Size));
}

// 4096, 65536 and 1048576 bytes. The ratio report pairs Crc32/65536 with Memcpy/65536 by the text
// after the slash, so a size that Memcpy lacks would get no ratio.
#define SIZES Arg(4 << 10)->Arg(64 << 10)->Arg(1 << 20)

BENCHMARK(Memcpy)->SIZES;
BENCHMARK(Crc<Crc32>)->Name("Crc32")->SIZES;
BENCHMARK(Crc<Crc32Sliced>)->Name("Crc32Sliced")->SIZES;
BENCHMARK(Crc<Crc32Bytewise>)->Name("Crc32Bytewise")->SIZES;

} // namespace
