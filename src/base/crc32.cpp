#include "base/crc32.h"

#include "base/byte_order.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define VEXLOR_CRC32_CLMUL 1
#endif

namespace {

uint32_t CrcTable[256];
// Slicing-by-8: table K gives the CRC of a byte followed by K zero bytes.
uint32_t SliceTables[8][256];

void BuildTables() {
  for (uint32_t I = 0; I < 256; I++) {
    uint32_t C = I;
    for (int J = 0; J < 8; J++)
      C = (C & 1) ? (C >> 1) ^ 0xEDB88320u : C >> 1;
    CrcTable[I] = C;
  }
  for (uint32_t I = 0; I < 256; I++) {
    SliceTables[0][I] = CrcTable[I];
    for (int K = 1; K < 8; K++)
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
constexpr long long P = 0x1DB710641, MU = 0x1F7011641;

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
  const __m128i PolyMu = _mm_set_epi64x(MU, P);
  __m128i T = _mm_clmulepi64_si128(_mm_and_si128(X, Mask32), PolyMu, 0x10);
  T = _mm_clmulepi64_si128(_mm_and_si128(T, Mask32), PolyMu, 0x00);
  X = _mm_xor_si128(X, T);
  return uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(X, 4)));
}

// -1 until the processor has been asked, then 0 or 1.
int ClmulAvailable = -1;

bool HasClmul() {
  if (ClmulAvailable < 0) {
    unsigned Eax = 0, Ebx = 0, Ecx = 0, Edx = 0;
    const bool Known = __get_cpuid(1, &Eax, &Ebx, &Ecx, &Edx) != 0;
    ClmulAvailable = Known && (Ecx & bit_PCLMUL) != 0 && (Edx & bit_SSE2) != 0;
  }
  return ClmulAvailable != 0;
}

#endif

} // namespace

const uint32_t* Crc32Table() {
  if (CrcTable[1] == 0)
    BuildTables();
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
  while (Size >= 8) {
    const uint32_t Low = ReadLe32(P) ^ Crc;
    const uint32_t High = ReadLe32(P + 4);
    Crc = SliceTables[7][Low & 0xFF] ^ SliceTables[6][(Low >> 8) & 0xFF] ^
          SliceTables[5][(Low >> 16) & 0xFF] ^ SliceTables[4][Low >> 24] ^
          SliceTables[3][High & 0xFF] ^ SliceTables[2][(High >> 8) & 0xFF] ^
          SliceTables[1][(High >> 16) & 0xFF] ^ SliceTables[0][High >> 24];
    P += 8;
    Size -= 8;
  }
  return Crc32Bytewise(Crc, P, Size);
}

uint32_t Crc32(uint32_t Crc, const void* Data, size_t Size) {
#ifdef VEXLOR_CRC32_CLMUL
  if (Size >= 64 && HasClmul()) {
    const size_t Folded = Size & ~size_t(15);
    Crc = Crc32Clmul(Crc, static_cast<const uint8_t*>(Data), Folded);
    return Crc32Sliced(Crc, static_cast<const uint8_t*>(Data) + Folded, Size - Folded);
  }
#endif
  return Crc32Sliced(Crc, Data, Size);
}
