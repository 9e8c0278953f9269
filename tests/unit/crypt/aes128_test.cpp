/*
 * Checks AES-128 key expansion, in-place CBC decryption and the wiping of key material against
 * known vectors, and the AES-NI routine against the portable one. Tests on the BothPaths fixture
 * run twice, with a global switch allowing or forbidding acceleration. A decryptor is used in a
 * fixed order: SetKey stores key and IV, then DecryptBlocks may be called repeatedly, and each
 * call takes up the chaining block left by the one before. The random-data test goes below the
 * decryptor and hands round keys and chain to both routines itself.
 */
#include "crypt/aes128.h"
#include "crypt/cpu_features.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

// Takes two digits at a time and ignores an odd one at the end, so "2b7" gives the single byte
// 0x2b. A pair such as "zz" makes std::stoi throw, which fails the test.
std::vector<uint8_t> FromHex(const char* Text) {
  std::vector<uint8_t> Bytes;
  for (; Text[0] != 0 && Text[1] != 0; Text += 2)
    Bytes.push_back(uint8_t(std::stoi(std::string(Text, 2), nullptr, 16)));
  return Bytes;
}

// CBC XORs the first decrypted block with the IV, so zeros leave the bare block decryption visible
// and a single-block vector can be checked through the CBC interface.
const uint8_t ZERO_IV[16] = {};

// Runs a test body once with the fast paths and once without.
class BothPaths : public testing::TestWithParam<bool> {
protected:
  void SetUp() override { AllowCryptAcceleration(GetParam()); }
  // The switch outlives the test, so without this the tests that run later would stay on the
  // portable path.
  void TearDown() override { AllowCryptAcceleration(true); }
};

} // namespace

TEST(Aes128, KeyExpansionFips197AppendixA) {
  const auto Key = FromHex("2b7e151628aed2a6abf7158809cf4f3c");
  AesRoundKeys RoundKeys;
  ExpandAesKey(Key.data(), RoundKeys);
  EXPECT_EQ(std::vector<uint8_t>(RoundKeys[1], RoundKeys[1] + 16),
            FromHex("a0fafe1788542cb123a339392a6c7605"));
  // The last round key is built on all the earlier ones, so a mistake in any round of the
  // expansion shows up here.
  EXPECT_EQ(std::vector<uint8_t>(RoundKeys[10], RoundKeys[10] + 16),
            FromHex("d014f9a8c9ee2589e13f0cc8b6630ca6"));
}

TEST_P(BothPaths, DecryptsFips197AppendixC1) {
  const auto Key = FromHex("000102030405060708090a0b0c0d0e0f");
  auto Block = FromHex("69c4e0d86a7b0430d8cdb78070b4c55a");
  AesDecryptor Decryptor;
  Decryptor.SetKey(Key.data(), ZERO_IV);
  // The result counts bytes, not blocks.
  EXPECT_EQ(DecryptBlocks(Decryptor, Block.data(), Block.size()), 16u);
  EXPECT_EQ(Block, FromHex("00112233445566778899aabbccddeeff"));
}

// NIST SP 800-38A, F.2.2 CBC-AES128.Decrypt.
TEST_P(BothPaths, DecryptsCbcVectorAcrossCalls) {
  const auto Key = FromHex("2b7e151628aed2a6abf7158809cf4f3c");
  const auto Iv = FromHex("000102030405060708090a0b0c0d0e0f");
  const auto Plain = FromHex("6bc1bee22e409f96e93d7e117393172a"
                             "ae2d8a571e03ac9c9eb76fac45af8e51"
                             "30c81c46a35ce411e5fbc1191a0a52ef"
                             "f69f2445df4f9b17ad2b417be66c3710");
  const auto Cipher = FromHex("7649abac8119b246cee98e9b12e9197d"
                              "5086cb9b507219ee95db113a917678b2"
                              "73bed6b8e3c1743b7116e69e22229516"
                              "3ff1caa1681fac09120eca307586e1a7");
  auto Buffer = Cipher;
  AesDecryptor Decryptor;
  Decryptor.SetKey(Key.data(), Iv.data());
  // 40 bytes: two blocks are decrypted and the last 8 bytes are left as they were.
  EXPECT_EQ(DecryptBlocks(Decryptor, Buffer.data(), 40), 32u);
  EXPECT_TRUE(std::equal(Buffer.begin(), Buffer.begin() + 32, Plain.begin()));
  EXPECT_TRUE(std::equal(Buffer.begin() + 32, Buffer.begin() + 40, Cipher.begin() + 32));
  // The next call continues the chain from the second block.
  EXPECT_EQ(DecryptBlocks(Decryptor, Buffer.data() + 32, 32), 32u);
  EXPECT_EQ(Buffer, Plain);
  // The chain is now the last ciphertext block, bytes 48 to 63. Decryption is in place, so that
  // block has to be saved before the plaintext overwrites it.
  EXPECT_EQ(0, memcmp(Decryptor.ChainingBlock(), Cipher.data() + 48, 16));
  // Only the chaining block moves on; the IV and key stay as SetKey received them.
  EXPECT_EQ(0, memcmp(Decryptor.Iv(), Iv.data(), 16));
  EXPECT_EQ(0, memcmp(Decryptor.Key(), Key.data(), 16));
}

INSTANTIATE_TEST_SUITE_P(Paths, BothPaths, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& Info) {
                           return Info.param ? "Fast" : "Portable";
                         });

TEST(Aes128, NothingToDecrypt) {
  AesDecryptor Decryptor;
  EXPECT_FALSE(Decryptor.HasKey());
  uint8_t Block[15] = {1, 2, 3};
  // No key is set, so both calls must return 0. The null pointer comes with a nonzero size and
  // must not be read, and 15 bytes would be short of a block in any case.
  EXPECT_EQ(DecryptBlocks(Decryptor, nullptr, 32), 0u);
  EXPECT_EQ(DecryptBlocks(Decryptor, Block, sizeof Block), 0u);
  EXPECT_EQ(Block[0], 1);
}

TEST(Aes128, AcceleratedEqualsPortableOnRandomData) {
  // The accelerated routine is called directly below, and its instructions would fault on a
  // processor that lacks them.
  if (!CryptFeatures().HasAesNi) GTEST_SKIP() << "no AES-NI on this processor";
  std::mt19937 Random(4711);
  // Counts around the fast path's groups of blocks, with an unaligned buffer.
  for (size_t Count : {1, 3, 4, 7, 8, 9, 15, 16, 17, 33}) {
    uint8_t Key[16], Iv[16];
    for (auto& B : Key)
      B = uint8_t(Random());
    for (auto& B : Iv)
      B = uint8_t(Random());
    // The spare byte in front makes the data start at an odd address. It also takes part in the
    // comparison of A and B, so a write just before the blocks is noticed.
    std::vector<uint8_t> A(Count * 16 + 1);
    for (auto& B : A)
      B = uint8_t(Random());
    std::vector<uint8_t> B = A;
    alignas(16) AesRoundKeys RoundKeys;
    MakeDecryptionKeys(Key, RoundKeys);
    // Each routine advances the chain it is given, so the two need separate copies of the IV.
    uint8_t ChainA[16], ChainB[16];
    memcpy(ChainA, Iv, 16);
    memcpy(ChainB, Iv, 16);
    AesCbcDecryptPortable(RoundKeys, ChainA, A.data() + 1, Count);
    AesCbcDecryptNi(RoundKeys, ChainB, B.data() + 1, Count);
    EXPECT_EQ(A, B) << Count << " blocks";
    EXPECT_EQ(0, memcmp(ChainA, ChainB, 16));
  }
}

TEST(Aes128, ClearForgetsTheKey) {
  const auto Key = FromHex("000102030405060708090a0b0c0d0e0f");
  AesDecryptor Decryptor;
  Decryptor.SetKey(Key.data(), ZERO_IV);
  EXPECT_TRUE(Decryptor.HasKey());
  Decryptor.Clear();
  EXPECT_FALSE(Decryptor.HasKey());
  // HasKey alone would not show whether key bytes are still in memory, so the round keys are
  // checked as one flat run of bytes.
  const uint8_t* Bytes = &Decryptor.RoundKeys()[0][0];
  EXPECT_TRUE(std::all_of(Bytes, Bytes + sizeof(AesRoundKeys), [](uint8_t B) { return B == 0; }));
  EXPECT_TRUE(std::all_of(Decryptor.Key(), Decryptor.Key() + 16, [](uint8_t B) { return B == 0; }));
}
