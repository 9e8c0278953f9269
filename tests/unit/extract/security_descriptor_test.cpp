/*
 * Builds a valid descriptor with the fixture, alters it in memory and checks the verdict of
 * IsWellFormedDescriptor, which gets only a pointer and a length. GoodDescriptor reports where the
 * parts lie, and the damage to owner, group and list contents uses those offsets, so it follows a
 * change of the fixture's layout. Variants with absent parts, a system list or trailing bytes must
 * pass, while a part that leaves its bounds must fail.
 */
#include "extract/security_descriptor.h"
#include "unit/extract/security_fixture.h"

#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

using security_fixture::Bytes;
using security_fixture::GoodDescriptor;
using security_fixture::Put16;
using security_fixture::Put32;

bool Check(const Bytes& D) {
  return IsWellFormedDescriptor(D.data(), D.size());
}

TEST(SecurityDescriptorTest, AcceptsWhatWindowsKeeps) {
  EXPECT_TRUE(Check(GoodDescriptor({})));
  // Parts may be absent.
  Bytes NoOwner = GoodDescriptor({});
  // Offset 0 means that the part is absent, not that it starts at byte 0.
  Put32(NoOwner, 4, 0);
  EXPECT_TRUE(Check(NoOwner));
  Bytes NullDacl = GoodDescriptor({});
  // The control word still announces a list; only its offset is 0.
  Put32(NullDacl, 16, 0);
  EXPECT_TRUE(Check(NullDacl));
  // A system list, and entry types with no identifier of their own.
  EXPECT_TRUE(Check(GoodDescriptor({.WithSacl = true, .ExtraAceType = 0x04})));
  // Bytes after the last part are allowed.
  Bytes Padded = GoodDescriptor({});
  Padded.resize(Padded.size() + 12, 0);
  EXPECT_TRUE(Check(Padded));
}

struct BadCase {
  const char* What;
  std::function<void(Bytes&, const security_fixture::Parts&)> Damage;
};

TEST(SecurityDescriptorTest, RefusesEveryPartOutsideItsBytes) {
  // Undamaged, the owner is at 20, the group at 36, the list at 48, its entry at 56, that entry's
  // identifier at 64 and the end at 76. The wrapping owner offset 0xFFFFFFF8 plus an identifier's
  // 8 fixed bytes gives 0 in 32 bits, which a plain comparison with the size would let through.
  const BadCase Cases[] = {
      {"size 0", [](Bytes& D, auto&) { D.clear(); }},
      {"shorter than the header", [](Bytes& D, auto&) { D.resize(19); }},
      {"another revision", [](Bytes& D, auto&) { D[0] = 2; }},
      {"absolute form (the offsets would be pointers)", [](Bytes& D, auto&) { D[3] = 0; }},
      {"owner beyond the end", [](Bytes& D, auto&) { Put32(D, 4, uint32_t(D.size())); }},
      {"owner inside the header", [](Bytes& D, auto&) { Put32(D, 4, 8); }},
      {"owner offset wraps", [](Bytes& D, auto&) { Put32(D, 4, 0xFFFFFFF8); }},
      {"owner with 16 parts", [](Bytes& D, auto& L) { D[L.Owner + 1] = 16; }},
      {"owner of another revision", [](Bytes& D, auto& L) { D[L.Owner] = 2; }},
      {"group whose parts run past the end",
       [](Bytes& D, auto& L) {
         // The group now points at the entry's identifier at 64; with 4 parts it needs 8 + 16
         // bytes, up to 88, past the end at 76.
         Put32(D, 8, uint32_t(L.Dacl + L.DaclSize - 12));
         D[L.Dacl + L.DaclSize - 11] = 4;
       }},
      {"list beyond the end", [](Bytes& D, auto&) { Put32(D, 16, uint32_t(D.size() - 4)); }},
      {"list inside the header", [](Bytes& D, auto&) { Put32(D, 16, 4); }},
      {"list size past the end",
       [](Bytes& D, auto& L) { Put16(D, L.Dacl + 2, uint16_t(L.DaclSize + 4)); }},
      {"list size below its header", [](Bytes& D, auto& L) { Put16(D, L.Dacl + 2, 4); }},
      {"list of revision 1", [](Bytes& D, auto& L) { D[L.Dacl] = 1; }},
      {"more entries than the list holds", [](Bytes& D, auto& L) { Put16(D, L.Dacl + 4, 2); }},
      {"an entry of size 0", [](Bytes& D, auto& L) { Put16(D, L.Dacl + 8 + 2, 0); }},
      {"an entry past the list's end",
       [](Bytes& D, auto& L) { Put16(D, L.Dacl + 8 + 2, uint16_t(L.DaclSize - 8 + 4)); }},
      {"an entry cut inside its identifier",
       [](Bytes& D, auto& L) {
         // The list ends 4 bytes earlier, and so does its one entry.
         Put16(D, L.Dacl + 2, uint16_t(L.DaclSize - 4));
         // The entry keeps 8 bytes for its identifier: the fixed bytes fit, the single 4-byte part
         // does not.
         Put16(D, L.Dacl + 8 + 2, uint16_t(L.DaclSize - 8 - 4));
       }},
      {"an entry whose identifier claims more parts",
       [](Bytes& D, auto& L) { D[L.Dacl + 8 + 8 + 1] = 3; }},
      {"the whole descriptor cut before its list's end",
       [](Bytes& D, auto& L) { D.resize(L.Dacl + L.DaclSize - 1); }},
  };
  for (const BadCase& C : Cases) {
    security_fixture::Parts P;
    Bytes D = GoodDescriptor({}, &P);
    C.Damage(D, P);
    EXPECT_FALSE(Check(D)) << C.What;
  }
  // The length equals the header's 20 bytes, so the refusal has to come from the null pointer.
  EXPECT_FALSE(IsWellFormedDescriptor(nullptr, 20));
}

TEST(SecurityDescriptorTest, ChecksObjectEntriesWithTheirGuids) {
  // An object entry: mask, object flags (both GUIDs present), two GUIDs, then the identifier.
  security_fixture::Parts L;
  EXPECT_TRUE(Check(GoodDescriptor({.ObjectAce = true}, &L)));
  // Same shape as above, so the offsets in L hold for this copy too.
  Bytes Cut = GoodDescriptor({.ObjectAce = true});
  // Its size now ends within the second GUID.
  Put16(Cut, L.Dacl + 8 + 2, uint16_t(4 + 4 + 4 + 16 + 8));
  // The list shrinks to 44 = 8 + 36 bytes, so the shortened entry still fills it exactly and the
  // cut GUID is what remains wrong.
  Put16(Cut, L.Dacl + 2, uint16_t(8 + 4 + 4 + 4 + 16 + 8));
  EXPECT_FALSE(Check(Cut));
}

TEST(SecurityDescriptorTest, NoDescriptorIsLongerThanItsLimit) {
  Bytes D = GoodDescriptor({});
  // The added zeros count as bytes after the last part, so only the length decides here.
  D.resize(MAX_DESCRIPTOR_SIZE, 0);
  EXPECT_TRUE(Check(D));
  D.push_back(0);
  EXPECT_FALSE(Check(D));
}

} // namespace
