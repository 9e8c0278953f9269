// The shape check of security descriptors from an archive. Whatever it accepts is then walked
// the way the system walks a descriptor: by the offsets and counts it holds, without knowing
// its size. The descriptor lies in a heap block of its exact size, so a walk that leaves it
// (a part the check let through) is an ASan finding.
//
// Input: the descriptor bytes, nothing else.
#include "base/byte_order.h"
#include "extract/security_descriptor.h"
#include "fuzz_support.h"

#include <algorithm>
#include <initializer_list>
#include <memory>

namespace {

// Every byte touched goes through here, so that none of the reads can be optimised away.
volatile uint8_t Sink;

void Touch(const uint8_t* Data, size_t At, size_t Count) {
  for (size_t I = 0; I < Count; I++)
    Sink = Data[At + I];
}

// An identifier: revision, part count, authority, parts.
void WalkSid(const uint8_t* Data, size_t At) {
  Touch(Data, At, 8);
  Touch(Data, At + 8, 4 * size_t(Data[At + 1]));
}

// A list: its header, then its entries, each by its own size field; entries that hold an
// identifier have it after the access mask (object entries: after the flags and their GUIDs).
void WalkAcl(const uint8_t* Data, size_t At) {
  Touch(Data, At, 8);
  const size_t AclSize = ReadLe16(Data + At + 2);
  const size_t Count = ReadLe16(Data + At + 4);
  Touch(Data, At, AclSize);
  size_t Entry = At + 8;
  for (size_t I = 0; I < Count; I++) {
    Touch(Data, Entry, 4);
    const uint8_t Type = Data[Entry];
    const size_t EntrySize = ReadLe16(Data + Entry + 2);
    Touch(Data, Entry, EntrySize);
    const bool Object = (Type >= 0x05 && Type <= 0x08) || Type == 0x0B || Type == 0x0C ||
                        Type == 0x0F || Type == 0x10;
    const bool Plain = Type <= 0x03 || Type == 0x09 || Type == 0x0A || Type == 0x0D ||
                       Type == 0x0E || (Type >= 0x11 && Type <= 0x13);
    if (Object) {
      const uint32_t Flags = ReadLe32(Data + Entry + 8);
      size_t SidAt = Entry + 12;
      if ((Flags & 1) != 0) SidAt += 16;
      if ((Flags & 2) != 0) SidAt += 16;
      WalkSid(Data, SidAt);
      FuzzCheck(SidAt + 8 + 4 * size_t(Data[SidAt + 1]) <= Entry + EntrySize,
                "an identifier reaches beyond its entry");
    } else if (Plain) {
      WalkSid(Data, Entry + 8);
      FuzzCheck(Entry + 16 + 4 * size_t(Data[Entry + 9]) <= Entry + EntrySize,
                "an identifier reaches beyond its entry");
    }
    Entry += EntrySize;
  }
  FuzzCheck(Entry <= At + AclSize, "the entries reach beyond their list");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  BeginFuzzInput();
  const std::unique_ptr<uint8_t[]> Block(new uint8_t[Size == 0 ? 1 : Size]);
  std::copy(Data, Data + Size, Block.get());
  const uint8_t* Descriptor = Size == 0 ? nullptr : Block.get();
  if (!IsWellFormedDescriptor(Descriptor, Size)) return 0;
  const uint16_t Control = ReadLe16(Descriptor + 2);
  FuzzCheck((Control & DESCRIPTOR_SELF_RELATIVE) != 0, "a descriptor in absolute form");
  const uint32_t Owner = ReadLe32(Descriptor + 4), Group = ReadLe32(Descriptor + 8);
  const uint32_t Sacl = ReadLe32(Descriptor + 12), Dacl = ReadLe32(Descriptor + 16);
  for (const uint32_t Sid : {Owner, Group})
    if (Sid != 0) WalkSid(Descriptor, Sid);
  for (const uint32_t Acl : {Sacl, Dacl})
    if (Acl != 0) WalkAcl(Descriptor, Acl);
  return 0;
}
