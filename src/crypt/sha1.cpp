// The stub is built for size, which on i686 costs this file's loops a third of their speed
// (portable key derivation 18 against 11 ms, table AES 0.2 against 0.28 GB/s, under Wine).
// Before any include, so that the inline helpers are compiled the same way and inline.
#if defined(__OPTIMIZE_SIZE__) && !defined(__clang__)
#pragma GCC optimize("O2")
#endif

#include "crypt/sha1.h"

#include "base/byte_order.h"
#include "base/secure_wipe.h"
#include "crypt/cpu_features.h"

#include <cassert>
#include <cstring>

namespace {

inline uint32_t Rol(uint32_t V, int N) {
  return (V << N) | (V >> (32 - N));
}

inline uint32_t ReadBe32(const uint8_t* P) {
  return (uint32_t(P[0]) << 24) | (uint32_t(P[1]) << 16) | (uint32_t(P[2]) << 8) | P[3];
}

void Compress(uint32_t State[5], uint8_t* Blocks, size_t Count, bool WriteBack) {
  ChooseSha1Compress()(State, Blocks, Count, WriteBack);
}

} // namespace

Sha1CompressFunction ChooseSha1Compress() {
  return CryptFeatures().HasSha1Ni ? Sha1CompressNi : Sha1CompressPortable;
}

void Sha1FinishRaw(const uint32_t State[5], const uint8_t* Tail, size_t Used, uint64_t TotalBytes,
                   uint32_t Words[5]) {
  uint8_t Last[2 * SHA1_BLOCK_SIZE];
  memcpy(Last, Tail, Used);
  Last[Used++] = 0x80;
  // The 64-bit bit count must fit after the marker, else it takes another block.
  const size_t Size = Used <= SHA1_BLOCK_SIZE - 8 ? SHA1_BLOCK_SIZE : 2 * SHA1_BLOCK_SIZE;
  memset(Last + Used, 0, Size - 8 - Used);
  const uint64_t Bits = TotalBytes << 3;
  for (int I = 0; I < 8; I++)
    Last[Size - 1 - I] = uint8_t(Bits >> (8 * I));
  for (int I = 0; I < 5; I++)
    Words[I] = State[I];
  Compress(Words, Last, Size / SHA1_BLOCK_SIZE, false);
  SecureWipe(Last, sizeof Last);
}

// W is a ring of 16 words: W[t] lives in slot t mod 16, so after round 79 the ring holds
// W[64..79] in the order the write-back needs.
#define SHA1_W(T) W[(T)&15]
#define SHA1_NEXT(T)                                                                               \
  (SHA1_W(T) = Rol(SHA1_W((T) + 13) ^ SHA1_W((T) + 8) ^ SHA1_W((T) + 2) ^ SHA1_W(T), 1))
#define SHA1_STEP(F, K, T, Wt, A, B, C, D, E)                                                      \
  do {                                                                                             \
    E += Rol(A, 5) + (F) + (K) + (Wt);                                                             \
    B = Rol(B, 30);                                                                                \
  } while (0)
#define SHA1_F1(B, C, D) (D ^ (B & (C ^ D)))
#define SHA1_F2(B, C, D) (B ^ C ^ D)
#define SHA1_R0(A, B, C, D, E, T)                                                                  \
  SHA1_STEP(SHA1_F1(B, C, D), 0x5A827999u, T, SHA1_W(T), A, B, C, D, E)
#define SHA1_R1(A, B, C, D, E, T)                                                                  \
  SHA1_STEP(SHA1_F1(B, C, D), 0x5A827999u, T, SHA1_NEXT(T), A, B, C, D, E)
#define SHA1_R2(A, B, C, D, E, T)                                                                  \
  SHA1_STEP(SHA1_F2(B, C, D), 0x6ED9EBA1u, T, SHA1_NEXT(T), A, B, C, D, E)
// Majority as the sum of two disjoint terms, so that both can be added to E independently.
#define SHA1_R3(A, B, C, D, E, T)                                                                  \
  do {                                                                                             \
    E += (B & C) + 0x8F1BBCDCu + SHA1_NEXT(T);                                                     \
    E += (D & (B ^ C)) + Rol(A, 5);                                                                \
    B = Rol(B, 30);                                                                                \
  } while (0)
#define SHA1_R4(A, B, C, D, E, T)                                                                  \
  SHA1_STEP(SHA1_F2(B, C, D), 0xCA62C1D6u, T, SHA1_NEXT(T), A, B, C, D, E)
#define SHA1_FIVE(R, T)                                                                            \
  R(A, B, C, D, E, (T));                                                                           \
  R(E, A, B, C, D, (T) + 1);                                                                       \
  R(D, E, A, B, C, (T) + 2);                                                                       \
  R(C, D, E, A, B, (T) + 3);                                                                       \
  R(B, C, D, E, A, (T) + 4)

void Sha1CompressPortable(uint32_t State[5], uint8_t* Blocks, size_t Count, bool WriteBack) {
  uint32_t W[16];
  for (; Count != 0; Count--, Blocks += SHA1_BLOCK_SIZE) {
    for (int I = 0; I < 16; I++)
      W[I] = ReadBe32(Blocks + 4 * I);
    uint32_t A = State[0], B = State[1], C = State[2], D = State[3], E = State[4];
    SHA1_FIVE(SHA1_R0, 0);
    SHA1_FIVE(SHA1_R0, 5);
    SHA1_FIVE(SHA1_R0, 10);
    SHA1_R0(A, B, C, D, E, 15);
    SHA1_R1(E, A, B, C, D, 16);
    SHA1_R1(D, E, A, B, C, 17);
    SHA1_R1(C, D, E, A, B, 18);
    SHA1_R1(B, C, D, E, A, 19);
    // Written out in full so that every schedule index is a constant.
    SHA1_FIVE(SHA1_R2, 20);
    SHA1_FIVE(SHA1_R2, 25);
    SHA1_FIVE(SHA1_R2, 30);
    SHA1_FIVE(SHA1_R2, 35);
    SHA1_FIVE(SHA1_R3, 40);
    SHA1_FIVE(SHA1_R3, 45);
    SHA1_FIVE(SHA1_R3, 50);
    SHA1_FIVE(SHA1_R3, 55);
    SHA1_FIVE(SHA1_R4, 60);
    SHA1_FIVE(SHA1_R4, 65);
    SHA1_FIVE(SHA1_R4, 70);
    SHA1_FIVE(SHA1_R4, 75);
    State[0] += A;
    State[1] += B;
    State[2] += C;
    State[3] += D;
    State[4] += E;
    if (WriteBack) {
      for (int I = 0; I < 16; I++)
        WriteLe32(Blocks + 4 * I, W[I]);
    }
  }
  // The schedule starts as the message itself, which may be a password: leave none of it on
  // the stack. Word stores through a volatile pointer keep this cheap and unremovable.
  volatile uint32_t* Scrub = W;
  for (int I = 0; I < 16; I++)
    Scrub[I] = 0;
}

#undef SHA1_W
#undef SHA1_NEXT
#undef SHA1_STEP
#undef SHA1_F1
#undef SHA1_F2
#undef SHA1_R0
#undef SHA1_R1
#undef SHA1_R2
#undef SHA1_R3
#undef SHA1_R4
#undef SHA1_FIVE

Sha1::Sha1(bool Preserve) : PreserveInput(Preserve) {
  Start();
}

Sha1::~Sha1() {
  SecureWipe(State, sizeof State);
  SecureWipe(&BitCount, sizeof BitCount);
  SecureWipe(Buffer, sizeof Buffer);
}

void Sha1::Start() {
  memcpy(State, SHA1_INITIAL_STATE, sizeof State);
  BitCount = 0;
}

void Sha1::Update(uint8_t* Data, size_t Size) {
  const size_t Used = size_t(BitCount >> 3) & (SHA1_BLOCK_SIZE - 1);
  BitCount += uint64_t(Size) << 3;
  if (Used + Size < SHA1_BLOCK_SIZE) {
    memcpy(Buffer + Used, Data, Size);
    return;
  }
  size_t Done = SHA1_BLOCK_SIZE - Used;
  memcpy(Buffer + Used, Data, Done);
  // The buffer is refilled from its start before its next compression, so writing the
  // schedule into it would change nothing.
  Compress(State, Buffer, 1, false);
  const size_t Whole = (Size - Done) / SHA1_BLOCK_SIZE;
  if (Whole != 0) {
    Compress(State, Data + Done, Whole, !PreserveInput);
    Done += Whole * SHA1_BLOCK_SIZE;
  }
  memcpy(Buffer, Data + Done, Size - Done);
}

void Sha1::Update(const uint8_t* Data, size_t Size) {
  assert(PreserveInput);
  Update(const_cast<uint8_t*>(Data), Size);
}

void Sha1::Finish(uint32_t Words[5]) {
  Sha1FinishRaw(State, Buffer, size_t(BitCount >> 3) & (SHA1_BLOCK_SIZE - 1), BitCount >> 3, Words);
  SecureWipe(Buffer, sizeof Buffer);
  Start();
}

void Sha1::FinishDigest(uint8_t Digest[SHA1_DIGEST_SIZE]) {
  uint32_t Words[5];
  Finish(Words);
  for (int I = 0; I < 5; I++)
    for (int B = 0; B < 4; B++)
      Digest[4 * I + B] = uint8_t(Words[I] >> (24 - 8 * B));
  SecureWipe(Words, sizeof Words);
}

void Sha1Digest(const void* Data, size_t Size, uint8_t Digest[SHA1_DIGEST_SIZE]) {
  Sha1 Hash(true);
  Hash.Update(static_cast<const uint8_t*>(Data), Size);
  Hash.FinishDigest(Digest);
}
