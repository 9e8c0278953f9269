#include "base/crc32.h"

#include "base/byte_order.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define VEXLOR_CRC32_CLMUL 1
#endif

namespace {

uint32_t CrcTable[256];
// Slicing-by-16: table K gives the CRC of a byte followed by K zero bytes.
constexpr int SLICES = 16;
uint32_t SliceTables[SLICES][256];

void BuildTables() {
  for (uint32_t I = 0; I < 256; I++) {
    uint32_t C = I;
    for (int J = 0; J < 8; J++)
      C = (C & 1) ? (C >> 1) ^ 0xEDB88320u : C >> 1;
    CrcTable[I] = C;
  }
  for (uint32_t I = 0; I < 256; I++) {
    SliceTables[0][I] = CrcTable[I];
    for (int K = 1; K < SLICES; K++)
      SliceTables[K][I] = (SliceTables[K - 1][I] >> 8) ^ CrcTable[SliceTables[K - 1][I] & 0xFF];
  }
}

#ifdef VEXLOR_CRC32_CLMUL

// Folding with carry-less multiplication (the method of Intel's "Fast CRC Computation for
// Generic Polynomials Using PCLMULQDQ"), for the reflected polynomial 0xEDB88320. The
// constants are x^k mod P(x), bit-reflected: K1/K2 fold 512 bits ahead, K3/K4 128 bits,
// K5 folds 64 to 32 bits, and P and MU drive the final Barrett reduction.
constexpr long long K1 = 0x154442BD4, K2 = 0x1C6E41596;
constexpr long long K3 = 0x1751997D0, K4 = 0x0CCAA009E;
constexpr long long K5 = 0x163CD6124;
constexpr long long POLY = 0x1DB710641, MU = 0x1F7011641;

#define VEXLOR_CLMUL_TARGET __attribute__((target("pclmul,sse2")))

VEXLOR_CLMUL_TARGET inline __m128i Load(const uint8_t* At) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(At));
}

// X carried ahead by the distance the constants stand for, plus the next block.
VEXLOR_CLMUL_TARGET inline __m128i Fold(__m128i X, __m128i Constants, __m128i Next) {
  const __m128i Low = _mm_clmulepi64_si128(X, Constants, 0x00);
  const __m128i High = _mm_clmulepi64_si128(X, Constants, 0x11);
  return _mm_xor_si128(_mm_xor_si128(Low, High), Next);
}

VEXLOR_CLMUL_TARGET uint32_t Crc32ClmulFinish(__m128i X1, const uint8_t* Data, size_t Size);

// Size is at least 64 and a multiple of 16.
VEXLOR_CLMUL_TARGET uint32_t Crc32Clmul(uint32_t Crc, const uint8_t* Data, size_t Size) {
  __m128i X1 = _mm_xor_si128(Load(Data), _mm_cvtsi32_si128(int(Crc)));
  __m128i X2 = Load(Data + 16);
  __m128i X3 = Load(Data + 32);
  __m128i X4 = Load(Data + 48);
  Data += 64;
  Size -= 64;

  // Four independent lanes hide the multiplier's latency.
  const __m128i K1K2 = _mm_set_epi64x(K2, K1);
  while (Size >= 64) {
    X1 = Fold(X1, K1K2, Load(Data));
    X2 = Fold(X2, K1K2, Load(Data + 16));
    X3 = Fold(X3, K1K2, Load(Data + 32));
    X4 = Fold(X4, K1K2, Load(Data + 48));
    Data += 64;
    Size -= 64;
  }

  const __m128i K3K4 = _mm_set_epi64x(K4, K3);
  X1 = Fold(X1, K3K4, X2);
  X1 = Fold(X1, K3K4, X3);
  X1 = Fold(X1, K3K4, X4);
  return Crc32ClmulFinish(X1, Data, Size);
}

// Folds the remaining 16-byte blocks into X1 and reduces it to the CRC.
VEXLOR_CLMUL_TARGET uint32_t Crc32ClmulFinish(__m128i X1, const uint8_t* Data, size_t Size) {
  const __m128i K3K4 = _mm_set_epi64x(K4, K3);
  while (Size >= 16) {
    X1 = Fold(X1, K3K4, Load(Data));
    Data += 16;
    Size -= 16;
  }

  // 128 bits to 64, then to 32.
  const __m128i Mask32 = _mm_setr_epi32(-1, 0, -1, 0);
  __m128i X = _mm_xor_si128(_mm_clmulepi64_si128(X1, K3K4, 0x10), _mm_srli_si128(X1, 8));
  const __m128i K5K0 = _mm_set_epi64x(0, K5);
  X = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(X, Mask32), K5K0, 0x00),
                    _mm_srli_si128(X, 4));

  // Barrett reduction.
  const __m128i PolyMu = _mm_set_epi64x(MU, POLY);
  __m128i T = _mm_clmulepi64_si128(_mm_and_si128(X, Mask32), PolyMu, 0x10);
  T = _mm_clmulepi64_si128(_mm_and_si128(T, Mask32), PolyMu, 0x00);
  X = _mm_xor_si128(X, T);
  return uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(X, 4)));
}

// The same folds on 256-bit registers (VPCLMULQDQ): eight 128-bit lanes, each carried 1024
// bits ahead per step, then folded into one. Twice the work per instruction, where the
// 128-bit multiplier is the bottleneck.
constexpr long long K1024_LOW = 0x1E88EF372, K1024_HIGH = 0x14A7FE880;

#define VEXLOR_WIDE_TARGET __attribute__((target("vpclmulqdq,avx2,pclmul,sse2")))

VEXLOR_WIDE_TARGET inline void LoadWide(__m256i& X, const uint8_t* At) {
  X = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(At));
}

VEXLOR_WIDE_TARGET inline void FoldWide(__m256i& X, const __m256i& Constants, const uint8_t* At) {
  const __m256i Low = _mm256_clmulepi64_epi128(X, Constants, 0x00);
  const __m256i High = _mm256_clmulepi64_epi128(X, Constants, 0x11);
  const __m256i Next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(At));
  X = _mm256_xor_si256(_mm256_xor_si256(Low, High), Next);
}

// Size is at least 256 and a multiple of 16.
VEXLOR_WIDE_TARGET uint32_t Crc32ClmulWide(uint32_t Crc, const uint8_t* Data, size_t Size) {
  __m256i Y[4];
  for (int I = 0; I < 4; I++)
    LoadWide(Y[I], Data + 32 * I);
  Y[0] = _mm256_xor_si256(Y[0], _mm256_set_epi32(0, 0, 0, 0, 0, 0, 0, int(Crc)));
  Data += 128;
  Size -= 128;
  const __m256i K = _mm256_set_epi64x(K1024_HIGH, K1024_LOW, K1024_HIGH, K1024_LOW);
  while (Size >= 128) {
    for (int I = 0; I < 4; I++)
      FoldWide(Y[I], K, Data + 32 * I);
    Data += 128;
    Size -= 128;
  }
  // The eight lanes in stream order, folded 128 bits at a time.
  const __m128i K3K4 = _mm_set_epi64x(K4, K3);
  __m128i X = _mm256_castsi256_si128(Y[0]);
  X = Fold(X, K3K4, _mm256_extracti128_si256(Y[0], 1));
  for (int I = 1; I < 4; I++) {
    X = Fold(X, K3K4, _mm256_castsi256_si128(Y[I]));
    X = Fold(X, K3K4, _mm256_extracti128_si256(Y[I], 1));
  }
  // Hand the rest (a multiple of 16, possibly none) to the 128-bit path by folding the state
  // into its first block: the CRC of state followed by data is what it computes.
  return Crc32ClmulFinish(X, Data, Size);
}

enum ClmulKind { CLMUL_UNKNOWN = -1, CLMUL_NONE = 0, CLMUL_128 = 1, CLMUL_256 = 2 };
ClmulKind ClmulAvailable = CLMUL_UNKNOWN;

ClmulKind DetectClmul() {
  unsigned Eax = 0, Ebx = 0, Ecx = 0, Edx = 0;
  if (__get_cpuid(1, &Eax, &Ebx, &Ecx, &Edx) == 0 || (Ecx & bit_PCLMUL) == 0 ||
      (Edx & bit_SSE2) == 0)
    return CLMUL_NONE;
  // The 256-bit form also needs the system to save the AVX registers.
  const bool OsSavesAvx = (Ecx & bit_OSXSAVE) != 0 && (Ecx & bit_AVX) != 0;
  if (OsSavesAvx) {
    unsigned Low, High;
    __asm__("xgetbv" : "=a"(Low), "=d"(High) : "c"(0));
    unsigned Ebx7 = 0, Ecx7 = 0, Edx7 = 0, Eax7 = 0;
    if ((Low & 6) == 6 && __get_cpuid_count(7, 0, &Eax7, &Ebx7, &Ecx7, &Edx7) != 0 &&
        (Ebx7 & bit_AVX2) != 0 && (Ecx7 & bit_VPCLMULQDQ) != 0)
      return CLMUL_256;
  }
  return CLMUL_128;
}

ClmulKind Clmul() {
  if (ClmulAvailable == CLMUL_UNKNOWN) ClmulAvailable = DetectClmul();
  return ClmulAvailable;
}

#endif

} // namespace

void PrepareCrc32() {
  (void)Crc32Table();
#ifdef VEXLOR_CRC32_CLMUL
  (void)Clmul();
#endif
}

const uint32_t* Crc32Table() {
  if (CrcTable[1] == 0) BuildTables();
  return CrcTable;
}

uint32_t Crc32Bytewise(uint32_t Crc, const void* Data, size_t Size) {
  const uint32_t* Table = Crc32Table();
  const uint8_t* P = static_cast<const uint8_t*>(Data);
  for (size_t I = 0; I < Size; I++)
    Crc = Table[(Crc ^ P[I]) & 0xFF] ^ (Crc >> 8);
  return Crc;
}

uint32_t Crc32Sliced(uint32_t Crc, const void* Data, size_t Size) {
  Crc32Table();
  const uint8_t* P = static_cast<const uint8_t*>(Data);
  while (Size >= 16) {
    const uint32_t Words[4] = {ReadLe32(P) ^ Crc, ReadLe32(P + 4), ReadLe32(P + 8),
                               ReadLe32(P + 12)};
    uint32_t Next = 0;
    for (int W = 0; W < 4; W++) {
      const uint32_t(*Tables)[256] = SliceTables + 15 - 4 * W;
      Next ^= Tables[0][Words[W] & 0xFF] ^ Tables[-1][(Words[W] >> 8) & 0xFF] ^
              Tables[-2][(Words[W] >> 16) & 0xFF] ^ Tables[-3][Words[W] >> 24];
    }
    Crc = Next;
    P += 16;
    Size -= 16;
  }
  return Crc32Bytewise(Crc, P, Size);
}

uint32_t Crc32(uint32_t Crc, const void* Data, size_t Size) {
#ifdef VEXLOR_CRC32_CLMUL
  const ClmulKind Kind = Size >= 64 ? Clmul() : CLMUL_NONE;
  if (Kind != CLMUL_NONE) {
    const size_t Folded = Size & ~size_t(15);
    const uint8_t* P = static_cast<const uint8_t*>(Data);
    Crc = Kind == CLMUL_256 && Folded >= 256 ? Crc32ClmulWide(Crc, P, Folded)
                                             : Crc32Clmul(Crc, P, Folded);
    return Crc32Sliced(Crc, static_cast<const uint8_t*>(Data) + Folded, Size - Folded);
  }
#endif
  return Crc32Sliced(Crc, Data, Size);
}
