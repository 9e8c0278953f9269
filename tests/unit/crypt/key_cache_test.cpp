#include "crypt/key_cache.h"
#include "crypt/key_derivation.h"
#include "test_widener.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

const uint8_t SALT_A[8] = {1, 2, 3, 4, 5, 6, 7, 8};
const uint8_t SALT_B[8] = {1, 2, 3, 4, 5, 6, 7, 9};

struct Combination {
  const char* Password;
  const uint8_t* Salt;
  bool PreserveInput;
};

class KeyCacheTest : public testing::Test {
protected:
  void SetUp() override { WipeKeyCache(); }
  void TearDown() override { WipeKeyCache(); }

  // Derives or reuses; returns whether a derivation took place.
  bool Obtain(const Combination& C, uint8_t Key[16]) {
    uint8_t Iv[16];
    const int Before = WidenCalls;
    ObtainKey(C.Password, C.Salt, C.PreserveInput, WidenLatin1, Key, Iv);
    return WidenCalls != Before;
  }

  static bool SlotHolds(size_t Slot, const Combination& C) {
    const KeyCacheEntry& E = GlobalKeyCache().Slots[Slot];
    return strcmp(E.Password, C.Password) == 0 && E.HasSalt == (C.Salt != nullptr) &&
           (C.Salt == nullptr || memcmp(E.Salt, C.Salt, 8) == 0) &&
           E.PreserveInput == C.PreserveInput;
  }
};

} // namespace

// With and without a salt, different salts and the other variant are all different slots;
// the fifth combination replaces slot 0 and the sixth slot 1.
TEST_F(KeyCacheTest, FillsRoundRobin) {
  const Combination Six[] = {{"pw", nullptr, true},   {"pw", SALT_A, true},
                             {"pw", SALT_B, true},    {"pw", SALT_A, false},
                             {"other", SALT_A, true}, {"third", nullptr, true}};
  uint8_t Key[16];
  for (const Combination& C : Six)
    EXPECT_TRUE(Obtain(C, Key)) << C.Password;
  EXPECT_TRUE(SlotHolds(0, Six[4]));
  EXPECT_TRUE(SlotHolds(1, Six[5]));
  EXPECT_TRUE(SlotHolds(2, Six[2]));
  EXPECT_TRUE(SlotHolds(3, Six[3]));
  EXPECT_EQ(GlobalKeyCache().NextSlot, 2u);
  // The first two were pushed out and are derived again.
  EXPECT_TRUE(Obtain(Six[0], Key));
  EXPECT_TRUE(SlotHolds(2, Six[0]));
}

TEST_F(KeyCacheTest, ReusesAMatchWithoutMovingOn) {
  const Combination C{"secret", SALT_A, true};
  uint8_t First[16], Second[16];
  EXPECT_TRUE(Obtain(C, First));
  EXPECT_TRUE(Obtain({"secret2", SALT_A, true}, Second));
  EXPECT_FALSE(Obtain(C, Second));
  EXPECT_EQ(0, memcmp(First, Second, 16));
  EXPECT_EQ(GlobalKeyCache().NextSlot, 2u);
  // A password that only starts like a cached one is another password.
  EXPECT_TRUE(Obtain({"secre", SALT_A, true}, Second));
}

TEST_F(KeyCacheTest, WipeEmptiesEverySlot) {
  uint8_t Key[16];
  EXPECT_TRUE(Obtain({"secret", SALT_A, true}, Key));
  WipeKeyCache();
  const uint8_t* Bytes = reinterpret_cast<const uint8_t*>(&GlobalKeyCache());
  EXPECT_TRUE(std::all_of(Bytes, Bytes + sizeof(KeyCache), [](uint8_t B) { return B == 0; }));
  EXPECT_TRUE(Obtain({"secret", SALT_A, true}, Key));
}
