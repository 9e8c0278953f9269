/*
 * Checks the derivation of an AES key and IV from a password and optional salt at three levels.
 * DeriveKeyFromUnits takes UTF-16 units and is compared with precomputed vectors and with itself
 * without acceleration. ObtainKey widens a narrow password and goes through the global key cache,
 * and PrepareKey loads the result into a decryptor. Tests that use the cache wipe it first, so
 * that a key is really derived, and reset the WidenCalls counter where they rely on it.
 */
#include "crypt/cpu_features.h"
#include "crypt/key_derivation.h"
#include "test_widener.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The salted vectors below hold for exactly these bytes; changing one means computing the vectors
// again.
const uint8_t SALT[8] = {0x3C, 0xA1, 0x5E, 0x07, 0xF2, 0x98, 0x6B, 0xD4};

// One expected result. The password is already UTF-16, so the vectors test the derivation without
// any narrow-text conversion.
struct KdfVector {
  const char* Name;
  const char16_t* Password;
  bool HasSalt;
  // False selects the variant that writes into the hashed password block. That block holds two
  // bytes per unit plus the salt: 28 units give 64 bytes and 29 give 66. The hash first fills its
  // own buffer and overwrites only further whole blocks. With 62 bytes already buffered, 66 bytes
  // leave 64 to compress directly, whereas 64 bytes leave 62, too few at any buffer position.
  bool PreserveInput;
  uint8_t Key[16];
  uint8_t Iv[16];
};

// Computed once by tests/unit/crypt/kdf_vectors.py, a slow plain model of the derivation
// whose plain-SHA-1 form is checked against hashlib.
const KdfVector VECTORS[] = {
    {"Short8Salt",
     u"password",
     true,
     true,
     {0xC6, 0x5A, 0x4D, 0x25, 0x91, 0x3E, 0xC5, 0x36, 0xE9, 0xC3, 0x24, 0x22, 0xF4, 0xEA, 0x01,
      0xF1},
     {0xF0, 0x69, 0xB9, 0x05, 0x46, 0xD0, 0x1F, 0xD0, 0x98, 0x11, 0x73, 0x79, 0xD7, 0x65, 0xB1,
      0xD2}},
    {"Short8SaltVariant",
     u"password",
     true,
     false,
     {0xC6, 0x5A, 0x4D, 0x25, 0x91, 0x3E, 0xC5, 0x36, 0xE9, 0xC3, 0x24, 0x22, 0xF4, 0xEA, 0x01,
      0xF1},
     {0xF0, 0x69, 0xB9, 0x05, 0x46, 0xD0, 0x1F, 0xD0, 0x98, 0x11, 0x73, 0x79, 0xD7, 0x65, 0xB1,
      0xD2}},
    {"Short8NoSalt",
     u"password",
     false,
     true,
     {0x9B, 0xDE, 0x0A, 0x0B, 0x80, 0x00, 0xE7, 0x32, 0xFE, 0x25, 0xF1, 0xBA, 0x7E, 0x77, 0x01,
      0x2C},
     {0x35, 0x3B, 0x44, 0x7F, 0x82, 0xC5, 0x86, 0x79, 0x2F, 0xC5, 0x94, 0xE6, 0x4C, 0x4E, 0x67,
      0xF9}},
    {"NonAscii",
     u"p\u00e4ssw\u00f6rd\u20ac\u4e2d",
     true,
     true,
     {0x28, 0x46, 0x39, 0xDF, 0xE7, 0xA4, 0x54, 0x2D, 0xFE, 0xEE, 0x4D, 0xF0, 0x67, 0x8C, 0xE5,
      0x64},
     {0xC7, 0x14, 0x8B, 0xAA, 0xCA, 0xFC, 0xE9, 0x9B, 0x7A, 0xF9, 0x92, 0x41, 0x9E, 0xA6, 0x2E,
      0x49}},
    // 28 units and a salt make a 64-byte block: the variant still equals plain SHA-1.
    {"Units28Salt",
     u"abcdefghijklmnopqrstuvwxyz01",
     true,
     true,
     {0x54, 0xFB, 0xD8, 0x98, 0x3E, 0xAA, 0x05, 0x52, 0x6D, 0x9A, 0xE3, 0x0F, 0x41, 0x36, 0x0F,
      0xC6},
     {0xA7, 0xA1, 0x5B, 0xCC, 0xC8, 0x70, 0xD8, 0x41, 0xA1, 0x1E, 0x5E, 0x92, 0x69, 0xA2, 0x0E,
      0x36}},
    {"Units28SaltVariant",
     u"abcdefghijklmnopqrstuvwxyz01",
     true,
     false,
     {0x54, 0xFB, 0xD8, 0x98, 0x3E, 0xAA, 0x05, 0x52, 0x6D, 0x9A, 0xE3, 0x0F, 0x41, 0x36, 0x0F,
      0xC6},
     {0xA7, 0xA1, 0x5B, 0xCC, 0xC8, 0x70, 0xD8, 0x41, 0xA1, 0x1E, 0x5E, 0x92, 0x69, 0xA2, 0x0E,
      0x36}},
    // 29 units: the variant's write-back changes the key.
    {"Units29Salt",
     u"abcdefghijklmnopqrstuvwxyz012",
     true,
     true,
     {0x7B, 0x9E, 0xEA, 0x72, 0xF5, 0x68, 0x02, 0x2F, 0x0C, 0x48, 0xE5, 0x74, 0xEA, 0xD6, 0x03,
      0xE0},
     {0x3D, 0x92, 0x32, 0x17, 0xD3, 0x98, 0xCF, 0xD5, 0x7F, 0xF5, 0xE9, 0xD4, 0xA9, 0x29, 0x86,
      0xED}},
    {"Units29SaltVariant",
     u"abcdefghijklmnopqrstuvwxyz012",
     true,
     false,
     {0xA6, 0xF2, 0xAE, 0x59, 0x43, 0x22, 0xC3, 0xF4, 0x7B, 0x15, 0x62, 0x14, 0xDC, 0x7B, 0x7A,
      0xED},
     {0x3D, 0x16, 0x74, 0x82, 0x3D, 0x7C, 0xC9, 0xE0, 0xBA, 0x8F, 0x3B, 0x8D, 0x7E, 0x29, 0x6D,
      0xFA}},
    {"Units33NoSaltVariant",
     u"abcdefghijklmnopqrstuvwxyz0123456",
     false,
     false,
     {0x9F, 0xC4, 0xE6, 0xF9, 0xDE, 0xCB, 0x0B, 0x56, 0x20, 0x5D, 0xC0, 0x77, 0xDB, 0x1A, 0x25,
      0x6A},
     {0x63, 0xF5, 0x0C, 0xBC, 0xD2, 0x31, 0x5B, 0x36, 0x1E, 0x3E, 0xD6, 0xE4, 0xFD, 0x64, 0xF2,
      0x8C}},
    {"Units127SaltVariant",
     u"AHOVCJQXELSZGNUBIPWDKRYFMTAHOVCJQXELSZGNUBIPWDKRYFMTAHOVCJQXELSZGNUBIPWDKRYFMTAHOVCJQXELSZ"
     u"GNUBIPWDKRYFMTAHOVCJQXELSZGNUBIPWDKRY",
     true,
     false,
     {0x25, 0x5A, 0xD7, 0x14, 0xCF, 0x9D, 0x78, 0xC0, 0x87, 0xAE, 0x23, 0xA3, 0x51, 0xD2, 0xD7,
      0x34},
     {0x78, 0x7D, 0x8D, 0xE5, 0xBF, 0x22, 0x54, 0x62, 0x18, 0x20, 0x00, 0x08, 0xC3, 0x9E, 0xD8,
      0x5E}},
};

// Counts UTF-16 units without the terminator, not bytes or characters. The NonAscii password has
// 10 units, since each of its characters fits in one.
size_t Units(const char16_t* Text) {
  return std::char_traits<char16_t>::length(Text);
}

class KdfVectors : public testing::TestWithParam<KdfVector> {};

} // namespace

TEST_P(KdfVectors, DerivesTheModelsKeyAndIv) {
  const KdfVector& V = GetParam();
  uint8_t Key[16], Iv[16];
  // A null pointer stands for no salt, which shortens the hashed block; it is not the same as a
  // salt of zeros.
  DeriveKeyFromUnits(V.Password, Units(V.Password), V.HasSalt ? SALT : nullptr, V.PreserveInput,
                     Key, Iv);
  EXPECT_EQ(0, memcmp(Key, V.Key, 16));
  EXPECT_EQ(0, memcmp(Iv, V.Iv, 16));
}

INSTANTIATE_TEST_SUITE_P(Model, KdfVectors, testing::ValuesIn(VECTORS),
                         [](const testing::TestParamInfo<KdfVector>& Info) {
                           // The name becomes part of the test name, so it must be unique and made
                           // of letters, digits or underscores.
                           return std::string(Info.param.Name);
                         });

TEST(KeyDerivation, UnitsBeyond127AreIgnored) {
  std::u16string Long(200, u'x');
  uint8_t KeyA[16], IvA[16], KeyB[16], IvB[16];
  // The same buffer is passed with two lengths, so equal results mean that units 127 to 199 had no
  // influence.
  DeriveKeyFromUnits(Long.data(), 200, SALT, false, KeyA, IvA);
  DeriveKeyFromUnits(Long.data(), 127, SALT, false, KeyB, IvB);
  EXPECT_EQ(0, memcmp(KeyA, KeyB, 16));
  EXPECT_EQ(0, memcmp(IvA, IvB, 16));
}

TEST(KeyDerivation, AcceleratedEqualsPortableForTheVariant) {
  // Without the SHA extensions there is no accelerated run to compare with.
  if (!CryptFeatures().HasSha1Ni) GTEST_SKIP() << "no SHA extensions on this processor";
  // 45 units and a salt: blocks are compressed from the password block and written back.
  const std::u16string Password(u"the quick brown fox jumps over the lazy dog 42");
  uint8_t KeyA[16], IvA[16], KeyB[16], IvB[16];
  DeriveKeyFromUnits(Password.data(), Password.size(), SALT, false, KeyA, IvA);
  // DeriveKeyFromUnits takes no argument for the path, so the global switch has to choose it. It
  // is turned back on before the comparisons, so a mismatch cannot leave it off for later tests.
  AllowCryptAcceleration(false);
  DeriveKeyFromUnits(Password.data(), Password.size(), SALT, false, KeyB, IvB);
  AllowCryptAcceleration(true);
  EXPECT_EQ(0, memcmp(KeyA, KeyB, 16));
  EXPECT_EQ(0, memcmp(IvA, IvB, 16));
}

TEST(KeyDerivation, PrepareKeySetsUpTheDecryptor) {
  WipeKeyCache();
  AesDecryptor Decryptor;
  PrepareKey(Decryptor, "password", SALT, true, false, WidenLatin1);
  ASSERT_TRUE(Decryptor.HasKey());
  EXPECT_EQ(0, memcmp(Decryptor.Key(), VECTORS[0].Key, 16));
  EXPECT_EQ(0, memcmp(Decryptor.Iv(), VECTORS[0].Iv, 16));
  // After a new key is set the chain starts at the IV; no block has been decrypted yet.
  EXPECT_EQ(0, memcmp(Decryptor.ChainingBlock(), VECTORS[0].Iv, 16));
  WipeKeyCache();
}

TEST(KeyDerivation, EmptyPasswordOrOldVersionLeavesTheDecryptorAlone) {
  WipeKeyCache();
  const uint8_t Key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const uint8_t Iv[16] = {0xA0};
  AesDecryptor Decryptor;
  Decryptor.SetKey(Key, Iv);
  // Decrypting this block of zeros makes the chain all zeros, while the IV starts with 0xA0. If
  // PrepareKey set the same key and IV again, the chain would return to the IV and the last check
  // would fail.
  uint8_t Block[16] = {};
  (void)DecryptBlocks(Decryptor, Block, 16); // the chain has moved on from the IV
  uint8_t Chain[16];
  memcpy(Chain, Decryptor.ChainingBlock(), 16);
  WidenCalls = 0;
  // Three reasons to do nothing: an empty password, a null one, and an old version, which the last
  // flag of the third call marks.
  PrepareKey(Decryptor, "", SALT, true, false, WidenLatin1);
  PrepareKey(Decryptor, nullptr, SALT, true, false, WidenLatin1);
  PrepareKey(Decryptor, "password", SALT, true, true, WidenLatin1);
  // No widening means that the calls returned without deriving a key.
  EXPECT_EQ(WidenCalls, 0);
  EXPECT_EQ(0, memcmp(Decryptor.Key(), Key, 16));
  EXPECT_EQ(0, memcmp(Decryptor.ChainingBlock(), Chain, 16));
}

TEST(KeyDerivation, NarrowPasswordIsCutAt127Bytes) {
  WipeKeyCache();
  const std::string Long(150, 'q');
  uint8_t KeyA[16], IvA[16], KeyB[16], IvB[16];
  ObtainKey(Long.c_str(), nullptr, true, WidenLatin1, KeyA, IvA);
  // WidenLatin1 makes one unit from each byte, so 127 bytes of the narrow password must match 127
  // units here. The name hides the Units function for the rest of this test.
  const std::u16string Units(127, u'q');
  DeriveKeyFromUnits(Units.data(), Units.size(), nullptr, true, KeyB, IvB);
  EXPECT_EQ(0, memcmp(KeyA, KeyB, 16));
  EXPECT_EQ(0, memcmp(IvA, IvB, 16));
  // The first derivation after a wipe lands in slot 0, and the cache stores the password in its
  // cut form.
  EXPECT_EQ(strlen(GlobalKeyCache().Slots[0].Password), 127u);
  WipeKeyCache();
}
