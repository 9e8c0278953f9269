#include "extract/security_descriptor.h"

#include "base/byte_order.h"

#include <initializer_list>

namespace {

constexpr uint8_t DESCRIPTOR_REVISION = 1;
constexpr uint8_t SID_REVISION = 1;
constexpr uint8_t MIN_ACL_REVISION = 2;
constexpr uint8_t MAX_ACL_REVISION = 4;
constexpr size_t ACL_HEADER_SIZE = 8;
constexpr size_t ACE_HEADER_SIZE = 4;
constexpr size_t SID_FIXED_SIZE = 8;
constexpr size_t GUID_SIZE = 16;

// Entry types whose identifier follows the 32-bit access mask.
bool HasPlainSid(uint8_t Type) {
  switch (Type) {
  case 0x00: // access allowed
  case 0x01: // access denied
  case 0x02: // system audit
  case 0x03: // system alarm
  case 0x09: // the callback forms of the four
  case 0x0A:
  case 0x0D:
  case 0x0E:
  case 0x11: // mandatory label
  case 0x12: // resource attribute
  case 0x13: // scoped policy
    return true;
  default:
    return false;
  }
}

// Entry types with an object-flags word and up to two GUIDs before their identifier.
bool HasObjectSid(uint8_t Type) {
  switch (Type) {
  case 0x05:
  case 0x06:
  case 0x07:
  case 0x08:
  case 0x0B:
  case 0x0C:
  case 0x0F:
  case 0x10:
    return true;
  default:
    return false;
  }
}

// An identifier at Data[At, Limit).
bool IsSidWithin(const uint8_t* Data, size_t At, size_t Limit) {
  if (At > Limit || Limit - At < SID_FIXED_SIZE) return false;
  const size_t Parts = Data[At + 1];
  if (Data[At] != SID_REVISION || Parts > MAX_SID_PARTS) return false;
  return Limit - At >= SID_FIXED_SIZE + 4 * Parts;
}

// The identifier inside the entry Data[At, At + Size), when its type has one.
bool IsEntrySidWithin(const uint8_t* Data, size_t At, size_t Size) {
  const uint8_t Type = Data[At];
  const size_t End = At + Size;
  size_t SidAt = At + ACE_HEADER_SIZE + 4;
  if (HasObjectSid(Type)) {
    if (Size < ACE_HEADER_SIZE + 8) return false;
    const uint32_t ObjectFlags = ReadLe32(Data + At + ACE_HEADER_SIZE + 4);
    SidAt += 4;
    if ((ObjectFlags & 1) != 0) SidAt += GUID_SIZE;
    if ((ObjectFlags & 2) != 0) SidAt += GUID_SIZE;
  } else if (!HasPlainSid(Type)) {
    return true;
  }
  return IsSidWithin(Data, SidAt, End);
}

// A list at Data[At, ...) within Size bytes.
bool IsAclWithin(const uint8_t* Data, size_t At, size_t Size) {
  if (At < DESCRIPTOR_HEADER_SIZE || At > Size || Size - At < ACL_HEADER_SIZE) return false;
  const uint8_t Revision = Data[At];
  const size_t AclSize = ReadLe16(Data + At + 2);
  const size_t EntryCount = ReadLe16(Data + At + 4);
  if (Revision < MIN_ACL_REVISION || Revision > MAX_ACL_REVISION) return false;
  if (AclSize < ACL_HEADER_SIZE || AclSize > Size - At) return false;
  const size_t End = At + AclSize;
  size_t Entry = At + ACL_HEADER_SIZE;
  for (size_t I = 0; I < EntryCount; I++) {
    if (End - Entry < ACE_HEADER_SIZE) return false;
    const size_t EntrySize = ReadLe16(Data + Entry + 2);
    if (EntrySize < ACE_HEADER_SIZE || EntrySize > End - Entry) return false;
    if (!IsEntrySidWithin(Data, Entry, EntrySize)) return false;
    Entry += EntrySize;
  }
  return true;
}

} // namespace

bool IsWellFormedDescriptor(const uint8_t* Data, size_t Size) {
  if (Data == nullptr || Size < DESCRIPTOR_HEADER_SIZE || Size > MAX_DESCRIPTOR_SIZE) return false;
  const uint16_t Control = ReadLe16(Data + 2);
  if (Data[0] != DESCRIPTOR_REVISION || (Control & DESCRIPTOR_SELF_RELATIVE) == 0) return false;
  const uint32_t Owner = ReadLe32(Data + 4);
  const uint32_t Group = ReadLe32(Data + 8);
  const uint32_t Sacl = ReadLe32(Data + 12);
  const uint32_t Dacl = ReadLe32(Data + 16);
  for (const uint32_t Sid : {Owner, Group})
    if (Sid != 0 && (Sid < DESCRIPTOR_HEADER_SIZE || !IsSidWithin(Data, Sid, Size))) return false;
  for (const uint32_t Acl : {Sacl, Dacl})
    if (Acl != 0 && !IsAclWithin(Data, Acl, Size)) return false;
  return true;
}
