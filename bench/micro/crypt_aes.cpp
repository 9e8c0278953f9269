// AES-128-CBC decryption streaming through a 64 KiB buffer, accelerated and portable, next to
// memcpy over the same buffer as the peer that bounds any in-place pass.

#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>

#include "crypt/aes128.h"
#include "crypt/cpu_features.h"

namespace {

constexpr size_t BUFFER_SIZE = 64 * 1024;

void AesCbcDecrypt(benchmark::State& State) {
  const bool Fast = State.range(0) != 0;
  AllowCryptAcceleration(Fast);
  if (Fast && !CryptFeatures().HasAesNi) {
    State.SkipWithError("no AES-NI");
    return;
  }
  const uint8_t Key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const uint8_t Iv[16] = {};
  AesDecryptor Decryptor;
  Decryptor.SetKey(Key, Iv);
  std::vector<uint8_t> Buffer(BUFFER_SIZE, 0x5A);
  for (auto _ : State) {
    benchmark::DoNotOptimize(DecryptBlocks(Decryptor, Buffer.data(), Buffer.size()));
    benchmark::ClobberMemory();
  }
  AllowCryptAcceleration(true);
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(BUFFER_SIZE));
  State.SetLabel(Fast ? "aes-ni" : "portable");
}

void MemcpyPeer(benchmark::State& State) {
  std::vector<uint8_t> From(BUFFER_SIZE, 0x5A), To(BUFFER_SIZE);
  for (auto _ : State) {
    memcpy(To.data(), From.data(), BUFFER_SIZE);
    benchmark::ClobberMemory();
  }
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(BUFFER_SIZE));
}

} // namespace

BENCHMARK(AesCbcDecrypt)->Arg(1)->Arg(0);
BENCHMARK(MemcpyPeer);
