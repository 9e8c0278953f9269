// CBC decryption with AES-NI. Built for any x86 target; called only when the processor has
// it (cpu_features), so the rest of the program runs on a plain i686.

#include "crypt/aes128.h"

#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>

#define AES_NI __attribute__((target("aes,sse4.1")))

namespace {
// CBC decryption has no chain between blocks, so several are kept in flight to cover the
// latency of the round instruction; i686 has only eight vector registers.
constexpr size_t LANES = sizeof(void*) == 8 ? 8 : 4;
} // namespace

AES_NI void AesCbcDecryptNi(const AesRoundKeys DecryptKeys, uint8_t Chain[AES_BLOCK_SIZE],
                            uint8_t* Blocks, size_t Count) {
  __m128i K[AES_ROUNDS + 1];
  for (int R = 0; R <= AES_ROUNDS; R++)
    K[R] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(DecryptKeys[R]));
  __m128i Previous = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Chain));
  __m128i* P = reinterpret_cast<__m128i*>(Blocks);
  for (; Count >= LANES; Count -= LANES, P += LANES) {
    __m128i C[LANES], S[LANES];
#pragma GCC unroll 8
    for (size_t L = 0; L < LANES; L++) {
      C[L] = _mm_loadu_si128(P + L);
      S[L] = _mm_xor_si128(C[L], K[0]);
    }
#pragma GCC unroll 9
    for (int R = 1; R < AES_ROUNDS; R++) {
#pragma GCC unroll 8
      for (size_t L = 0; L < LANES; L++)
        S[L] = _mm_aesdec_si128(S[L], K[R]);
    }
#pragma GCC unroll 8
    for (size_t L = 0; L < LANES; L++) {
      S[L] = _mm_aesdeclast_si128(S[L], K[AES_ROUNDS]);
      _mm_storeu_si128(P + L, _mm_xor_si128(S[L], L == 0 ? Previous : C[L - 1]));
    }
    Previous = C[LANES - 1];
  }
  for (; Count != 0; Count--, P++) {
    const __m128i C = _mm_loadu_si128(P);
    __m128i S = _mm_xor_si128(C, K[0]);
    for (int R = 1; R < AES_ROUNDS; R++)
      S = _mm_aesdec_si128(S, K[R]);
    S = _mm_aesdeclast_si128(S, K[AES_ROUNDS]);
    _mm_storeu_si128(P, _mm_xor_si128(S, Previous));
    Previous = C;
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(Chain), Previous);
  // The round keys were spilled to the stack; leave no copy behind.
  volatile uint8_t* Scrub = reinterpret_cast<volatile uint8_t*>(K);
  for (size_t I = 0; I < sizeof K; I++)
    Scrub[I] = 0;
}

#else

void AesCbcDecryptNi(const AesRoundKeys DecryptKeys, uint8_t Chain[AES_BLOCK_SIZE], uint8_t* Blocks,
                     size_t Count) {
  AesCbcDecryptPortable(DecryptKeys, Chain, Blocks, Count);
}

#endif
