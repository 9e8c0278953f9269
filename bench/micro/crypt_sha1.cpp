// SHA-1 over a buffer, dispatching (SHA extensions where the processor has them) and
// portable, in both forms: the key derivation's variant writes every block it compresses from
// the caller's bytes back, which the plain form never does. Ratios to Memcpy of the same size.

#include "crypt/cpu_features.h"
#include "crypt/sha1.h"

#include <benchmark/benchmark.h>
#include <vector>

namespace {

template <bool Accelerated, bool Preserve> void Sha1Bench(benchmark::State& State) {
  const size_t Size = size_t(State.range(0));
  AllowCryptAcceleration(Accelerated);
  std::vector<uint8_t> Buffer(Size, 0x5A);
  Sha1 Hash(Preserve);
  for (auto _ : State)
    Hash.Update(Buffer.data(), Buffer.size());
  uint32_t Words[5];
  Hash.Finish(Words);
  benchmark::DoNotOptimize(Words);
  State.SetLabel(CryptFeatures().HasSha1Ni ? "sha-ni" : "portable");
  AllowCryptAcceleration(true);
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(Size));
}

} // namespace

BENCHMARK(Sha1Bench<true, true>)->Name("Sha1")->Arg(64 << 10);
BENCHMARK(Sha1Bench<false, true>)->Name("Sha1Portable")->Arg(64 << 10);
BENCHMARK(Sha1Bench<true, false>)->Name("Sha1Variant")->Arg(64 << 10);
BENCHMARK(Sha1Bench<false, false>)->Name("Sha1VariantPortable")->Arg(64 << 10);
