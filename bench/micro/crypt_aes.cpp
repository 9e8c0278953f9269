// AES-128-CBC decryption streaming through a buffer: the dispatching path (AES-NI where the
// processor has it) and the portable table path, each as a ratio to Memcpy of the same size.

#include "crypt/aes128.h"
#include "crypt/cpu_features.h"

#include <benchmark/benchmark.h>
#include <vector>

namespace {

template <bool Accelerated> void AesCbcDecryptBench(benchmark::State& State) {
  const size_t Size = size_t(State.range(0));
  AllowCryptAcceleration(Accelerated);
  const uint8_t Key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const uint8_t Iv[16] = {};
  AesDecryptor Decryptor;
  Decryptor.SetKey(Key, Iv);
  std::vector<uint8_t> Buffer(Size, 0x5A);
  for (auto _ : State) {
    benchmark::DoNotOptimize(DecryptBlocks(Decryptor, Buffer.data(), Buffer.size()));
    benchmark::ClobberMemory();
  }
  State.SetLabel(CryptFeatures().HasAesNi ? "aes-ni" : "portable");
  AllowCryptAcceleration(true);
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(Size));
}

} // namespace

BENCHMARK(AesCbcDecryptBench<true>)->Name("AesCbcDecrypt")->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK(AesCbcDecryptBench<false>)->Name("AesCbcDecryptPortable")->Arg(64 << 10)->Arg(1 << 20);
