/*
 * Checks SHA-1 against known digests, and its input-modifying variant against ReferenceSha1, a
 * simple model defined here. Input first completes the hash's 64-byte buffer; further whole blocks
 * are compressed straight from the caller's memory, and the variant overwrites only those. What
 * gets changed therefore depends on the buffer position as well as the length, which is why the
 * tests vary both. As hashing can alter its input, each implementation works on its own copy. The
 * last test compares the portable and accelerated compression routines directly.
 */
#include "crypt/cpu_features.h"
#include "crypt/sha1.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

std::string Hex(const uint8_t* Data, size_t Size) {
  static const char* Digits = "0123456789abcdef";
  std::string Text;
  for (size_t I = 0; I < Size; I++) {
    Text += Digits[Data[I] >> 4];
    Text += Digits[Data[I] & 15];
  }
  return Text;
}

std::string DigestOf(const std::string& Text) {
  uint8_t Digest[SHA1_DIGEST_SIZE];
  Sha1Digest(Text.data(), Text.size(), Digest);
  return Hex(Digest, sizeof Digest);
}

// A deliberately plain model of the hash, written from the definition: the full 80-word
// schedule, byte-wise buffer handling, and the write-back of W[64..79] when a block is
// compressed from the caller's bytes in the variant.
struct ReferenceSha1 {
  uint32_t H[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
  uint64_t Bytes = 0;
  uint8_t Buffer[64] = {};
  // True leaves the caller's bytes alone; false turns on the write-back for blocks compressed from
  // them.
  bool Preserve;

  explicit ReferenceSha1(bool P) : Preserve(P) {}

  // N must be from 1 to 31, because 0 would shift by 32, which is undefined. The callers use 1, 5
  // and 30.
  static uint32_t Rol(uint32_t V, int N) { return (V << N) | (V >> (32 - N)); }

  void Compress(uint8_t* Block, bool WriteBack) {
    uint32_t W[80];
    // Words are read with the most significant byte first, as SHA-1 requires, whatever the byte
    // order of the processor.
    for (int T = 0; T < 16; T++)
      W[T] = uint32_t(Block[4 * T]) << 24 | uint32_t(Block[4 * T + 1]) << 16 |
             uint32_t(Block[4 * T + 2]) << 8 | Block[4 * T + 3];
    for (int T = 16; T < 80; T++)
      W[T] = Rol(W[T - 3] ^ W[T - 8] ^ W[T - 14] ^ W[T - 16], 1);
    uint32_t A = H[0], B = H[1], C = H[2], D = H[3], E = H[4];
    for (int T = 0; T < 80; T++) {
      uint32_t F, K;
      if (T < 20) {
        F = (B & C) | (~B & D);
        K = 0x5A827999u;
      } else if (T < 40) {
        F = B ^ C ^ D;
        K = 0x6ED9EBA1u;
      } else if (T < 60) {
        F = (B & C) | (B & D) | (C & D);
        K = 0x8F1BBCDCu;
      } else {
        F = B ^ C ^ D;
        K = 0xCA62C1D6u;
      }
      // Next needs the old values of all five variables, so it is computed before they move. The
      // moves then run from E back to A, so that none is overwritten before it has been copied.
      const uint32_t Next = Rol(A, 5) + F + E + K + W[T];
      E = D;
      D = C;
      C = Rol(B, 30);
      B = A;
      A = Next;
    }
    H[0] += A;
    H[1] += B;
    H[2] += C;
    H[3] += D;
    H[4] += E;
    // The write-back puts the least significant byte first, the reverse of how words are read:
    // 0x11223344 is stored as 44 33 22 11. Hashing the block again thus sees the words
    // byte-swapped, and the real hash has to reproduce that.
    if (WriteBack)
      for (int T = 0; T < 16; T++)
        for (int I = 0; I < 4; I++)
          Block[4 * T + I] = uint8_t(W[64 + T] >> (8 * I));
  }

  void Update(uint8_t* Data, size_t Size) {
    // The position in the buffer has to be taken before Bytes grows.
    size_t J = Bytes % 64;
    Bytes += Size;
    if (J + Size < 64) {
      memcpy(Buffer + J, Data, Size);
      return;
    }
    // At position 0 this is 64, so even a complete first block is copied and escapes the
    // write-back. The early return above guarantees that Size is at least I.
    size_t I = 64 - J;
    memcpy(Buffer + J, Data, I);
    Compress(Buffer, false);
    for (; I + 64 <= Size; I += 64)
      Compress(Data + I, !Preserve);
    memcpy(Buffer, Data + I, Size - I);
  }

  // Neither H nor Bytes is reset, so a model serves for one message only, unlike Sha1, which
  // starts again after finishing.
  void Finish(uint32_t Out[5]) {
    // The length is fixed first because the Update below adds the padding to Bytes.
    const uint64_t Bits = Bytes * 8;
    uint8_t Pad[72] = {0x80};
    // Pads to 8 bytes short of a block end. After 55 bytes PadSize is 1, and 55 + 1 + 8 = 64;
    // after 56 it is 64, and 56 + 64 + 8 = 128. That second case is the largest and needs all 72
    // bytes of Pad.
    const size_t PadSize = (Bytes % 64 < 56 ? 56 : 120) - Bytes % 64;
    for (int I = 0; I < 8; I++)
      Pad[PadSize + I] = uint8_t(Bits >> (56 - 8 * I));
    // With 72 bytes at position 56, the second block is compressed directly from Pad. The variant
    // then writes into Pad, which is local and not used again.
    Update(Pad, PadSize + 8);
    memcpy(Out, H, sizeof H);
  }
};

} // namespace

TEST(Sha1, Fips180Vectors) {
  EXPECT_EQ(DigestOf("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(DigestOf(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(DigestOf("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
  // The padding spills into a second block at 56 bytes and more.
  EXPECT_EQ(DigestOf(std::string(55, 'a')), "c1c8bbdc22796e28c0e15163d20899b65621d65a");
  EXPECT_EQ(DigestOf(std::string(56, 'a')), "c2db330f6083854c99d4b5bfb6e8f29f201be699");
  EXPECT_EQ(DigestOf(std::string(64, 'a')), "0098ba824b5c16427bd7a1122a5a442a25ec644d");
}

TEST(Sha1, MillionAsInUnevenPieces) {
  Sha1 Hash(true);
  // 997 leaves 37 over a multiple of 64, so the pieces begin at changing buffer positions. After
  // 1003 of them 9 bytes remain for the last call.
  std::string Piece(997, 'a');
  size_t Left = 1000000;
  while (Left != 0) {
    const size_t Part = std::min(Left, Piece.size());
    Hash.Update(reinterpret_cast<const uint8_t*>(Piece.data()), Part);
    Left -= Part;
  }
  uint8_t Digest[SHA1_DIGEST_SIZE];
  Hash.FinishDigest(Digest);
  EXPECT_EQ(Hex(Digest, sizeof Digest), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST(Sha1, FinishStartsAgainAndCopiesAreIndependent) {
  Sha1 Hash(true);
  Hash.Update(reinterpret_cast<const uint8_t*>("ab"), 2);
  // The copy is taken with "ab" still buffered. Both objects then add their own "c", so a shared
  // buffer or byte count would spoil one of the digests.
  Sha1 Copy(Hash);
  uint8_t Digest[SHA1_DIGEST_SIZE];
  Copy.Update(reinterpret_cast<const uint8_t*>("c"), 1);
  Copy.FinishDigest(Digest);
  EXPECT_EQ(Hex(Digest, sizeof Digest), "a9993e364706816aba3e25717850c26c9cd0d89d");
  Hash.Update(reinterpret_cast<const uint8_t*>("c"), 1);
  Hash.FinishDigest(Digest);
  EXPECT_EQ(Hex(Digest, sizeof Digest), "a9993e364706816aba3e25717850c26c9cd0d89d");
  // The same object hashes a whole new message, which works only if finishing restored the initial
  // state.
  Hash.Update(reinterpret_cast<const uint8_t*>("abc"), 3);
  Hash.FinishDigest(Digest);
  EXPECT_EQ(Hex(Digest, sizeof Digest), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

// The key derivation hashes the same block again and again, so what the variant writes into
// it feeds the following rounds. Random lengths and a random position in the buffer cover
// blocks that go through the hash's own buffer and blocks compressed from the caller's bytes.
TEST(Sha1, VariantMatchesPlainModelOnRepeatedLongInput) {
  std::mt19937 Random(20240607);
  for (bool Preserve : {false, true}) {
    for (int Trial = 0; Trial < 60; Trial++) {
      // Lengths run from 64 to 323 bytes.
      std::vector<uint8_t> Ours(64 + Random() % 260), Theirs;
      for (auto& B : Ours)
        B = uint8_t(Random());
      Theirs = Ours;
      const std::vector<uint8_t> Original = Ours;
      Sha1 Hash(Preserve);
      ReferenceSha1 Model(Preserve);
      uint8_t Lead[63];
      // At most 63, which is the size of Lead, so these bytes stay in the buffer and only set the
      // position.
      const size_t LeadSize = Random() % 64;
      memset(Lead, 0x5C, sizeof Lead);
      Hash.Update(Lead, LeadSize);
      Model.Update(Lead, LeadSize);
      for (int Round = 0; Round < 12; Round++) {
        Hash.Update(Ours.data(), Ours.size());
        Model.Update(Theirs.data(), Theirs.size());
        // Comparing after every round stops at the first difference, before it spreads through the
        // later rounds.
        ASSERT_EQ(Ours, Theirs) << "round " << Round;
      }
      uint32_t A[5], B[5];
      Hash.Finish(A);
      Model.Finish(B);
      ASSERT_EQ(0, memcmp(A, B, sizeof A)) << "trial " << Trial;
      if (Preserve) EXPECT_EQ(Ours, Original);
    }
  }
}

TEST(Sha1, VariantLeavesBlocksPassingThroughItsBufferAlone) {
  // 65 bytes at buffer position 0: the first 64 are copied into the buffer, no block of the
  // caller's is compressed. At position 1, 127 bytes: bytes 63..126 are one direct block.
  std::vector<uint8_t> Data(127);
  for (size_t I = 0; I < Data.size(); I++)
    Data[I] = uint8_t(I * 37 + 1);
  const std::vector<uint8_t> Original = Data;
  Sha1 First(false);
  First.Update(Data.data(), 65);
  EXPECT_EQ(Data, Original);

  Sha1 Second(false);
  uint8_t One = 0;
  Second.Update(&One, 1);
  // One byte is buffered already, so the first 63 bytes here complete that block and must stay
  // unchanged; the remaining 64 are compressed in place and overwritten.
  Second.Update(Data.data(), 127);
  EXPECT_TRUE(std::equal(Data.begin(), Data.begin() + 63, Original.begin()));
  EXPECT_FALSE(std::equal(Data.begin() + 63, Data.end(), Original.begin() + 63));
}

TEST(Sha1, AcceleratedCompressionEqualsPortable) {
  // Sha1CompressNi is called without any dispatch, so the processor check has to be made here.
  if (!CryptFeatures().HasSha1Ni) GTEST_SKIP() << "no SHA extensions on this processor";
  std::mt19937 Random(99);
  for (bool WriteBack : {false, true}) {
    for (size_t Count = 1; Count <= 5; Count++) {
      // The three extra bytes shift the blocks off alignment and are compared too, which would
      // reveal a write in front of the data.
      std::vector<uint8_t> A(Count * 64 + 3);
      for (auto& B : A)
        B = uint8_t(Random());
      std::vector<uint8_t> B = A;
      uint32_t SA[5], SB[5];
      for (int I = 0; I < 5; I++)
        SA[I] = SB[I] = uint32_t(Random());
      Sha1CompressPortable(SA, A.data() + 3, Count, WriteBack); // unaligned on purpose
      Sha1CompressNi(SB, B.data() + 3, Count, WriteBack);
      EXPECT_EQ(0, memcmp(SA, SB, sizeof SA));
      EXPECT_EQ(A, B);
    }
  }
}
