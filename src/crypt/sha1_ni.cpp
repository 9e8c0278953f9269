// SHA-1 compression with the SHA extensions. Built for any x86 target; called only when the
// processor has them (cpu_features), so the rest of the program runs on a plain i686.

#include "crypt/sha1.h"

#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>

// Each register holds four schedule words with the earliest in the top lane, as the SHA
// instructions expect.
#define SHA1_NI __attribute__((target("sha,sse4.1")))

// Four rounds: Msg holds W[t..t+3], Prev the A of four rounds ago (its E input).
#define SHA1_QUAD(Func, Msg)                                                                       \
  do {                                                                                             \
    const __m128i E = _mm_sha1nexte_epu32(Prev, Msg);                                              \
    Prev = Abcd;                                                                                   \
    Abcd = _mm_sha1rnds4_epu32(Abcd, E, Func);                                                     \
  } while (0)
// Msg[t..t+3] from the four registers before it: Oldest = W[t-16..], then W[t-12..],
// W[t-8..] and W[t-4..].
#define SHA1_SCHEDULE(Oldest, Second, Third, Newest)                                               \
  Oldest = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(Oldest, Second), Third), Newest)

SHA1_NI void Sha1CompressNi(uint32_t State[5], uint8_t* Blocks, size_t Count, bool WriteBack) {
  const __m128i WordSwap = _mm_set_epi64x(0x0001020304050607LL, 0x08090A0B0C0D0E0FLL);
  __m128i Abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(State)), 0x1B);
  __m128i EWord = _mm_set_epi32(int(State[4]), 0, 0, 0);
  for (; Count != 0; Count--, Blocks += SHA1_BLOCK_SIZE) {
    __m128i* P = reinterpret_cast<__m128i*>(Blocks);
    __m128i M0 = _mm_shuffle_epi8(_mm_loadu_si128(P), WordSwap);
    __m128i M1 = _mm_shuffle_epi8(_mm_loadu_si128(P + 1), WordSwap);
    __m128i M2 = _mm_shuffle_epi8(_mm_loadu_si128(P + 2), WordSwap);
    __m128i M3 = _mm_shuffle_epi8(_mm_loadu_si128(P + 3), WordSwap);
    const __m128i AbcdSaved = Abcd;
    const __m128i ESaved = EWord;

    // Rounds 0-3 take E straight from the state.
    __m128i Prev = Abcd;
    Abcd = _mm_sha1rnds4_epu32(Abcd, _mm_add_epi32(EWord, M0), 0);
    SHA1_QUAD(0, M1);
    SHA1_QUAD(0, M2);
    SHA1_QUAD(0, M3);
    SHA1_SCHEDULE(M0, M1, M2, M3);
    SHA1_QUAD(0, M0); // rounds 16-19
    SHA1_SCHEDULE(M1, M2, M3, M0);
    SHA1_QUAD(1, M1);
    SHA1_SCHEDULE(M2, M3, M0, M1);
    SHA1_QUAD(1, M2);
    SHA1_SCHEDULE(M3, M0, M1, M2);
    SHA1_QUAD(1, M3);
    SHA1_SCHEDULE(M0, M1, M2, M3);
    SHA1_QUAD(1, M0);
    SHA1_SCHEDULE(M1, M2, M3, M0);
    SHA1_QUAD(1, M1); // rounds 36-39
    SHA1_SCHEDULE(M2, M3, M0, M1);
    SHA1_QUAD(2, M2);
    SHA1_SCHEDULE(M3, M0, M1, M2);
    SHA1_QUAD(2, M3);
    SHA1_SCHEDULE(M0, M1, M2, M3);
    SHA1_QUAD(2, M0);
    SHA1_SCHEDULE(M1, M2, M3, M0);
    SHA1_QUAD(2, M1);
    SHA1_SCHEDULE(M2, M3, M0, M1);
    SHA1_QUAD(2, M2); // rounds 56-59
    SHA1_SCHEDULE(M3, M0, M1, M2);
    SHA1_QUAD(3, M3);
    SHA1_SCHEDULE(M0, M1, M2, M3);
    SHA1_QUAD(3, M0); // W[64..67]
    SHA1_SCHEDULE(M1, M2, M3, M0);
    SHA1_QUAD(3, M1);
    SHA1_SCHEDULE(M2, M3, M0, M1);
    SHA1_QUAD(3, M2);
    SHA1_SCHEDULE(M3, M0, M1, M2);
    SHA1_QUAD(3, M3); // W[76..79]

    EWord = _mm_sha1nexte_epu32(Prev, ESaved);
    Abcd = _mm_add_epi32(Abcd, AbcdSaved);
    if (WriteBack) {
      // Lane order back to memory order; words low byte first.
      _mm_storeu_si128(P, _mm_shuffle_epi32(M0, 0x1B));
      _mm_storeu_si128(P + 1, _mm_shuffle_epi32(M1, 0x1B));
      _mm_storeu_si128(P + 2, _mm_shuffle_epi32(M2, 0x1B));
      _mm_storeu_si128(P + 3, _mm_shuffle_epi32(M3, 0x1B));
    }
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(State), _mm_shuffle_epi32(Abcd, 0x1B));
  State[4] = uint32_t(_mm_extract_epi32(EWord, 3));
}

#else

void Sha1CompressNi(uint32_t State[5], uint8_t* Blocks, size_t Count, bool WriteBack) {
  Sha1CompressPortable(State, Blocks, Count, WriteBack);
}

#endif
