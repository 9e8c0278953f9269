#pragma once
// Self-relative security descriptors built byte by byte, for the descriptor checks: owner
// S-1-5-32-544, group S-1-5-18 and a discretionary list granting Everyone all access, with
// an optional system list and an optional second or object entry.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace security_fixture {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& D, size_t At, uint16_t V) {
  D[At] = uint8_t(V);
  D[At + 1] = uint8_t(V >> 8);
}
inline void Put32(Bytes& D, size_t At, uint32_t V) {
  for (int I = 0; I < 4; I++)
    D[At + size_t(I)] = uint8_t(V >> (8 * I));
}

inline Bytes Sid(uint8_t Authority, std::vector<uint32_t> Parts) {
  Bytes S = {1, uint8_t(Parts.size()), 0, 0, 0, 0, 0, Authority};
  for (const uint32_t P : Parts) {
    S.resize(S.size() + 4);
    Put32(S, S.size() - 4, P);
  }
  return S;
}

// An entry: type, flags, size, mask, then Body (object fields, if any) and the identifier.
inline Bytes Ace(uint8_t Type, uint8_t Flags, uint32_t Mask, const Bytes& Body, const Bytes& Who) {
  Bytes A = {Type, Flags, 0, 0, 0, 0, 0, 0};
  Put32(A, 4, Mask);
  A.insert(A.end(), Body.begin(), Body.end());
  A.insert(A.end(), Who.begin(), Who.end());
  Put16(A, 2, uint16_t(A.size()));
  return A;
}

inline Bytes Acl(const std::vector<Bytes>& Entries) {
  Bytes L = {2, 0, 0, 0, 0, 0, 0, 0};
  for (const Bytes& E : Entries)
    L.insert(L.end(), E.begin(), E.end());
  Put16(L, 2, uint16_t(L.size()));
  Put16(L, 4, uint16_t(Entries.size()));
  return L;
}

struct Shape {
  bool WithSacl = false;
  // Not 0: a second entry of this type, without an identifier (4 bytes of its own).
  uint8_t ExtraAceType = 0;
  // The one entry is an access-allowed object entry with both GUIDs.
  bool ObjectAce = false;
};

// Where the parts of a descriptor lie.
struct Parts {
  size_t Owner = 0;
  size_t Group = 0;
  size_t Sacl = 0;
  size_t Dacl = 0;
  size_t DaclSize = 0;
};

constexpr uint32_t GENERIC_ALL_MASK = 0x10000000;

inline Bytes GoodDescriptor(const Shape& S, Parts* Where = nullptr) {
  const Bytes Everyone = Sid(1, {0});
  Bytes D(20, 0);
  D[0] = 1;
  uint16_t Control = 0x8000 | 0x0004;
  Parts P;
  auto Place = [&D](const Bytes& Part) {
    const size_t At = D.size();
    D.insert(D.end(), Part.begin(), Part.end());
    return At;
  };
  P.Owner = Place(Sid(5, {32, 544}));
  P.Group = Place(Sid(5, {18}));
  if (S.WithSacl) {
    Control |= 0x0010;
    P.Sacl = Place(Acl({Ace(0x02, 0xC0, GENERIC_ALL_MASK, {}, Everyone)}));
  }
  std::vector<Bytes> Entries;
  if (S.ExtraAceType != 0) Entries.push_back(Bytes{S.ExtraAceType, 0, 8, 0, 0, 0, 0, 0});
  if (S.ObjectAce) {
    Bytes Body = {3, 0, 0, 0};
    Body.resize(Body.size() + 32, 0xAB);
    Entries.push_back(Ace(0x05, 0, GENERIC_ALL_MASK, Body, Everyone));
  } else {
    Entries.push_back(Ace(0x00, 0, GENERIC_ALL_MASK, {}, Everyone));
  }
  const Bytes Dacl = Acl(Entries);
  P.Dacl = Place(Dacl);
  P.DaclSize = Dacl.size();
  Put16(D, 2, Control);
  Put32(D, 4, uint32_t(P.Owner));
  Put32(D, 8, uint32_t(P.Group));
  Put32(D, 12, uint32_t(P.Sacl));
  Put32(D, 16, uint32_t(P.Dacl));
  if (Where != nullptr) *Where = P;
  return D;
}

} // namespace security_fixture
