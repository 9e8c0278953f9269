// Key derivation, in milliseconds: an 8-character password with a salt (goals: 6 ms with the
// SHA extensions, 15 ms portable, one core), a 40-character password in the variant, and what
// a key cache hit costs instead.
//
// The writer's salt policy chooses between these: a salt per entry costs every writer and
// every reader one KeyDerivation per entry (10,000 entries: 10,000 derivations); a salt per
// archive costs one derivation and a CachedKey per entry.

#include "crypt/cpu_features.h"
#include "crypt/key_derivation.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

const uint8_t SALT[8] = {0x3C, 0xA1, 0x5E, 0x07, 0xF2, 0x98, 0x6B, 0xD4};

bool WidenAscii(const char* Narrow, WideChar* Wide, size_t Capacity) {
  size_t I = 0;
  for (; I + 1 < Capacity && Narrow[I] != 0; I++)
    Wide[I] = WideChar(static_cast<unsigned char>(Narrow[I]));
  Wide[I] = 0;
  return true;
}

template <bool Accelerated, bool Long> void KeyDerivationBench(benchmark::State& State) {
  const std::u16string Password(Long ? u"a forty character password for the bench" : u"pa55word");
  AllowCryptAcceleration(Accelerated);
  uint8_t Key[16], Iv[16];
  for (auto _ : State) {
    DeriveKeyFromUnits(Password.data(), Password.size(), SALT, !Long, Key, Iv);
    benchmark::DoNotOptimize(Key);
  }
  State.SetLabel(CryptFeatures().HasSha1Ni ? "sha-ni" : "portable");
  AllowCryptAcceleration(true);
}

void CachedKey(benchmark::State& State) {
  WipeKeyCache();
  uint8_t Key[16], Iv[16];
  ObtainKey("pa55word", SALT, true, WidenAscii, Key, Iv);
  for (auto _ : State) {
    ObtainKey("pa55word", SALT, true, WidenAscii, Key, Iv);
    benchmark::DoNotOptimize(Key);
  }
  WipeKeyCache();
}

} // namespace

BENCHMARK(KeyDerivationBench<true, false>)
    ->Name("KeyDerivation8CharSalt")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(KeyDerivationBench<false, false>)
    ->Name("KeyDerivation8CharSaltPortable")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(KeyDerivationBench<true, true>)
    ->Name("KeyDerivation40CharVariant")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(KeyDerivationBench<false, true>)
    ->Name("KeyDerivation40CharVariantPortable")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(CachedKey);
