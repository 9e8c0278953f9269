// Key derivation: one derivation for an 8-character password with a salt (the common case),
// a long password in the variant, and what a cache hit costs instead. The writer's salt policy
// is the choice between one derivation per archive and one per entry, for the writer and
// for every reader: per-entry cost = KeyDerivation; per-archive cost = CachedKey.

#include <benchmark/benchmark.h>
#include <string>

#include "crypt/cpu_features.h"
#include "crypt/key_derivation.h"

namespace {

const uint8_t SALT[8] = {0x3C, 0xA1, 0x5E, 0x07, 0xF2, 0x98, 0x6B, 0xD4};

bool WidenAscii(const char* Narrow, WideChar* Wide, size_t Capacity) {
  size_t I = 0;
  for (; I + 1 < Capacity && Narrow[I] != 0; I++)
    Wide[I] = WideChar(static_cast<unsigned char>(Narrow[I]));
  Wide[I] = 0;
  return true;
}

void Derive(benchmark::State& State, const std::u16string& Password, bool Preserve) {
  const bool Fast = State.range(0) != 0;
  AllowCryptAcceleration(Fast);
  if (Fast && !CryptFeatures().HasSha1Ni) {
    State.SkipWithError("no SHA extensions");
    return;
  }
  uint8_t Key[16], Iv[16];
  for (auto _ : State) {
    DeriveKeyFromUnits(Password.data(), Password.size(), SALT, Preserve, Key, Iv);
    benchmark::DoNotOptimize(Key);
  }
  AllowCryptAcceleration(true);
  State.SetLabel(Fast ? "sha-ni" : "portable");
}

void KeyDerivation8CharSalt(benchmark::State& State) { Derive(State, u"pa55word", true); }
void KeyDerivation40CharVariant(benchmark::State& State) {
  Derive(State, u"a forty character password for the bench", false);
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

BENCHMARK(KeyDerivation8CharSalt)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(KeyDerivation40CharVariant)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(CachedKey)->Unit(benchmark::kNanosecond);
