/*
 * Checks how SetDecryption turns an entry's version, password and salt into a state that is off,
 * on with a key, or on without one. The state object is reused from entry to entry, so a call must
 * also clear what the previous one left.
 */
#include "crypt/data_decryption.h"
#include "test_widener.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

const uint8_t SALT[8] = {0x3C, 0xA1, 0x5E, 0x07, 0xF2, 0x98, 0x6B, 0xD4};
// "password" with SALT, from the model in kdf_vectors.py.
const uint8_t PASSWORD_KEY[16] = {0xC6, 0x5A, 0x4D, 0x25, 0x91, 0x3E, 0xC5, 0x36,
                                  0xE9, 0xC3, 0x24, 0x22, 0xF4, 0xEA, 0x01, 0xF1};

class SetDecryptionTest : public testing::Test {
protected:
  // The key cache is global; a key left by another test would hide whether this one derives its
  // own.
  void SetUp() override { WipeKeyCache(); }
  void TearDown() override { WipeKeyCache(); }
  DataDecryption State;
};

} // namespace

TEST_F(SetDecryptionTest, EncryptedEntrySetsUpTheKey) {
  SetDecryption(State, 29, "password", SALT, false, WidenLatin1);
  EXPECT_TRUE(State.Active());
  EXPECT_EQ(State.Version, 29u);
  ASSERT_TRUE(State.Decryptor.HasKey());
  EXPECT_EQ(0, memcmp(State.Decryptor.Key(), PASSWORD_KEY, 16));
}

TEST_F(SetDecryptionTest, NoPasswordOrPlainEntryLeavesDecryptionOff) {
  SetDecryption(State, 36, "", SALT, true, WidenLatin1);
  EXPECT_FALSE(State.Active());
  // Other tests raise this shared counter, so it is reset just before the call being measured.
  WidenCalls = 0;
  SetDecryption(State, 0, "password", SALT, false, WidenLatin1);
  EXPECT_FALSE(State.Active());
  EXPECT_EQ(WidenCalls, 0) << "no key is derived for an entry that is not encrypted";
}

TEST_F(SetDecryptionTest, OldVersionDecryptsUnderNoKey) {
  SetDecryption(State, 29, "password", SALT, false, WidenLatin1);
  ASSERT_TRUE(State.Decryptor.HasKey());
  SetDecryption(State, 20, "password", SALT, false, WidenLatin1);
  EXPECT_TRUE(State.Active());
  EXPECT_EQ(State.Version, 20u);
  EXPECT_FALSE(State.Decryptor.HasKey()) << "the previous entry's key must not be used";
}

TEST(DataDecryption, RoundsUpToWholeBlocks) {
  EXPECT_EQ(RoundUpToAesBlock(0), 0u);
  EXPECT_EQ(RoundUpToAesBlock(1), 16u);
  EXPECT_EQ(RoundUpToAesBlock(16), 16u);
  // 32767 is one byte short of 2048 blocks, while 0 and 16 are whole already and stay as they are.
  EXPECT_EQ(RoundUpToAesBlock(32767), 32768u);
}
