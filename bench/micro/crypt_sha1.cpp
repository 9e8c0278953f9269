// SHA-1 over a 64 KiB buffer, accelerated and portable, in both forms: the key derivation's
// variant writes every block back, which the plain form never does.

#include <benchmark/benchmark.h>
#include <vector>

#include "crypt/cpu_features.h"
#include "crypt/sha1.h"

namespace {

constexpr size_t BUFFER_SIZE = 64 * 1024;

void Sha1Throughput(benchmark::State& State) {
  const bool Fast = State.range(0) != 0;
  const bool Preserve = State.range(1) != 0;
  AllowCryptAcceleration(Fast);
  if (Fast && !CryptFeatures().HasSha1Ni) {
    State.SkipWithError("no SHA extensions");
    return;
  }
  std::vector<uint8_t> Buffer(BUFFER_SIZE, 0x5A);
  Sha1 Hash(Preserve);
  for (auto _ : State)
    Hash.Update(Buffer.data(), Buffer.size());
  uint32_t Words[5];
  Hash.Finish(Words);
  benchmark::DoNotOptimize(Words);
  AllowCryptAcceleration(true);
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(BUFFER_SIZE));
  State.SetLabel(std::string(Fast ? "sha-ni" : "portable") + (Preserve ? " plain" : " variant"));
}

} // namespace

BENCHMARK(Sha1Throughput)->Args({1, 1})->Args({0, 1})->Args({1, 0})->Args({0, 0});
